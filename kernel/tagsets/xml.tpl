/* XML: one well-formed document per file, with an element for each procedure, title,
   footnote, by-line, table, row and cell (column, spans and missing value as attributes),
   graph and picture, and a contents file of entries. Markup characters in values are
   written as the five predefined entities and a carriage return as a character reference
   (a parser reads a raw one as a line feed), so a reader gets the values back as given. */
define tagset tagsets.xml;
   output_type = xml;
   map = '<>&"''' '0D'x;
   mapsub = '/&lt;/&gt;/&amp;/&quot;/&apos;/&#13;/';
   nobreakspace = "&#160;";
   split = "<br/>";

   /* The declaration names the encoding the file is written in. */
   define event declaration;
      put '<?xml version="1.0"';
      putq " encoding=" encoding;
      putl "?>";
   end;

   define event doc;
      start:
         trigger declaration;
         putl "<document>";
      finish:
         putl "</document>";
   end;

   define event doc_head;
      start:
         putl "<head>";
      finish:
         putl "</head>";
   end;

   define event doc_meta;
      putl "<meta>" value "</meta>" / if exists(value);
   end;

   define event auth_oper;
      putl "<author>" author "</author>" / if exists(author);
      putl "<operator>" operator "</operator>" / if exists(operator);
   end;

   define event doc_title;
      putl "<title>" value "</title>" / if exists(value);
   end;

   define event stylesheet_link;
      putq "<stylesheet href=" url "/>" nl / if exists(url);
   end;

   define event doc_body;
      start:
         putl "<body>";
      finish:
         putl "</body>";
   end;

   define event proc;
      start:
         putl "<proc>";
      finish:
         putl "</proc>";
   end;

   /* An output object: its name and label when the host gives them. */
   define event output;
      start:
         put "<output";
         putq " name=" name;
         putq " label=" label;
         putl ">";
      finish:
         putl "</output>";
   end;

   define event anchor;
      putq "<anchor name=" name "/>" nl / if exists(name);
   end;

   define event pagebreak;
      putl "<pagebreak/>";
   end;

   /* Titles, footnotes, by-lines and messages: an element holding the line. */
   define event system_title;
      putl "<system-title>" value "</system-title>" / if exists(value);
   end;

   define event system_footer;
      putl "<system-footnote>" value "</system-footnote>" / if exists(value);
   end;

   define event proc_title;
      putl "<proc-title>" value "</proc-title>" / if exists(value);
   end;

   define event byline;
      putl "<byline>" value "</byline>" / if exists(value);
   end;

   define event note;
      putl "<note>" value "</note>" / if exists(value);
   end;

   define event warning;
      putl "<warning>" value "</warning>" / if exists(value);
   end;

   define event error;
      putl "<error>" value "</error>" / if exists(value);
   end;

   define event fatal;
      putl "<fatal>" value "</fatal>" / if exists(value);
   end;

   /* A graph title: the document writes its text between the two phases. */
   define event title;
      start:
         put "<graph-title>";
      finish:
         putl "</graph-title>";
   end;

   define event paragraph;
      putl "<paragraph/>";
   end;

   define event breakline;
      put "<br/>";
   end;

   define event line;
      putl "<line/>";
   end;

   define event verbatim;
      start:
         put "<verbatim>";
      finish:
         putl "</verbatim>";
   end;

   define event center;
      start:
         putl "<center>";
      finish:
         putl "</center>";
   end;

   define event list;
      start:
         putl "<list>";
      finish:
         putl "</list>";
   end;

   define event list_entry;
      putl "<item>" value "</item>" / if exists(value);
   end;

   define event format;
      put value;
   end;

   define event hyperlink;
      putq "<link href=" url "/>" / if exists(url);
   end;

   /* A report page's heading and continuation captions, and the association that holds
      them with their table. */
   define event caption;
      start:
         put "<caption>";
         put text;
      finish:
         putl "</caption>";
   end;

   define event association;
      start:
         putl "<association>";
      finish:
         putl "</association>";
   end;

   /* Tables. The column descriptions come first, inside the table element. */
   define event table;
      start:
         putl "<table>";
      finish:
         putl "</table>";
   end;

   define event colspecs;
      start:
         putq "<colspecs columns=" colcount ">" nl;
      finish:
         putl "</colspecs>";
   end;

   define event colgroup;
      start:
         putl "<colgroup>";
      finish:
         putl "</colgroup>";
   end;

   define event colspec_entry;
      put "<colspec";
      putq " column=" colstart;
      putq " type=" type;
      putq " width=" width;
      putl "/>";
   end;

   define event table_head;
      start:
         putl "<thead>";
      finish:
         putl "</thead>";
   end;

   define event table_body;
      start:
         putl "<tbody>";
      finish:
         putl "</tbody>";
   end;

   define event table_foot;
      start:
         putl "<tfoot>";
      finish:
         putl "</tfoot>";
   end;

   define event row;
      start:
         putq "<row section=" section ">" nl;
      finish:
         putl "</row>";
   end;

   /* A cell: its place and spans as attributes, the number's exchange form in Base64 and the
      missing-value character when there is one. A missing text reaches the cell as one
      blank and is written as nothing. */
   define event data;
      start:
         put "<cell";
         putq " kind=" event_name;
         putq " row=" row;
         putq " column=" colstart;
         putq " last-column=" colend;
         putq " colspan=" colspan;
         putq " rowspan=" rowspan;
         putq " type=" type;
         putq " missing=" missing;
         putq " raw=" rawvalue;
         put ">";
         put value / if !cmp(value, " ");
      finish:
         putl "</cell>";
   end;

   define event header;
      start:
         trigger data start;
      finish:
         trigger data finish;
   end;

   /* Graphs and pictures. */
   define event output_object;
      start:
         put "<graph";
         putq " device=" type;
         putq " href=" path;
         putl ">";
      finish:
         putl "</graph>";
   end;

   define event image;
      put "<image";
      putq " src=" url;
      putl "/>";
   end;

   /* The contents file: a flat list of entries, each with its level, so that the file stays
      well formed however the entries open and close. The body's events hand their values on
      through the trigger. */
   define event contents;
      start:
         trigger declaration;
         putl "<contents>";
      finish:
         putl "</contents>";
   end;

   define event contents_entry;
      target = contents;
      put "<entry";
      putq " level=" toc_level;
      putq " href=" url;
      putq " anchor=" anchor;
      put ">";
      put value;
      putl "</entry>";
   end;

   define event branch;
      start:
         trigger contents_entry start / if exists(value);
   end;

   define event leaf;
      start:
         trigger contents_entry start / if exists(value);
   end;
end;
