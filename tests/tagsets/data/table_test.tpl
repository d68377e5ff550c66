/* A small tagset for the tagset document tests: every event it defines writes one line or
   one tag, so the expected output shows which events ran, in which order, with what. */
define tagset Tagsets.Tabletest;
   output_type = html;
   indent = 2;
   nobreakspace = "&nbsp;";
   split = "<br>";
   map = "<>&";
   mapsub = "/&lt;/&gt;/&amp;/";

   define event doc;
      start:
         putl "<doc version=" kelversion " long=" kellongversion " date=" date " time=" time ">";
         ndent;
      finish:
         xdent;
         putl "</doc>";
   end;

   define event doc_body;
      start:
         putl "<body>";
      finish:
         putl "</body>";
   end;

   define event Contents;
      start:
         putl "<contents>";
      finish:
         putl "</contents>";
   end;

   define event contents_body;
      start:
         putl "<contents_body>";
      finish:
         putl "</contents_body>";
   end;

   define event table;
      start:
         putl "<table>";
         ndent;
      finish:
         xdent;
         putl "</table>";
   end;

   define event colspecs;
      start:
         putl "<cols count=" colcount ">";
      finish:
         putl "</cols>";
   end;

   define event colgroup;
      start:
         putl "<group>";
      finish:
         putl "</group>";
   end;

   define event colspec_entry;
      putl "<col " colstart " type=" type " width=" width ">";
   end;

   define event rowspec;
      start:
         put "<rowspec>";
      finish:
         putl "</rowspec>";
   end;

   define event cellspec;
      put "<cellspec " colstart;
      put "-" colend / if exists(colend);
      put ">";
   end;

   define event table_head;
      start:
         putl "<head>";
      finish:
         putl "</head>";
   end;

   define event table_body;
      start:
         putl "<body>";
      finish:
         putl "</body>";
   end;

   define event row;
      start:
         put "<row " section ">";
      finish:
         putl "</row>";
   end;

   define event header;
      start:
         put "<h " row ":" colstart;
         put "-" colend / if exists(colend);
         put " span=" colspan / if exists(colspan);
         put ">" value;
      finish:
         put "</h>";
   end;

   define event data;
      start:
         put "<d " row ":" colstart;
         put " raw=" rawvalue / if exists(rawvalue);
         put " missing=" missing / if exists(missing);
         put ">" value;
      finish:
         put "</d>";
   end;

   define event cell_is_empty;
      put "(empty)";
   end;

   define event colspanfill;
      put "<fill/>";
   end;

   define event rowspancolspanfill;
      put "<rowfill " colspan ">";
   end;

   define event format;
      put "[" value "]";
   end;
end;

/* The same tagset as csv output, for the output type. */
define tagset Tagsets.Csvtest;
   parent = Tagsets.Tabletest;
   output_type = csv;
end;

/* Every event it is asked for runs its default event, which names it: "+name" at the start,
   "-name" at the finish, the values after a blank. */
define tagset Tagsets.Trace;
   output_type = html;
   default_event = "trace";

   define event trace;
      start:
         put "+" event_name;
         put " " value / if exists(value);
         put " " url / if exists(url);
         put " " colcount / if exists(colcount);
         put " " type / if exists(type);
         put " " name / if exists(name);
         putl;
      finish:
         putl "-" event_name;
   end;
end;
