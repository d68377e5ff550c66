/* A compact tagset for the end-to-end runs: one line for each event whose order and values
   the runs check, nothing for the others. */
define tagset Tagsets.E2e;
   output_type = html;
   default_event = "quiet";

   define event quiet;
      break;
   end;

   define event doc;
      start:
         putl "<doc>";
      finish:
         putl "</doc>";
   end;

   define event proc;
      start:
         putl "<proc>";
      finish:
         putl "</proc>";
   end;

   define event output;
      start:
         putl "<output>";
      finish:
         putl "</output>";
   end;

   define event branch;
      start:
         putl "<branch " value ">";
      finish:
         putl "</branch>";
   end;

   define event leaf;
      putl "leaf " value;
   end;

   define event anchor;
      putl "anchor " name;
   end;

   define event pagebreak;
      putl "pagebreak";
   end;

   define event byline;
      putl "byline " value;
   end;

   define event system_title;
      putl "title " value;
   end;

   define event system_footer;
      putl "footer " value;
   end;

   define event proc_title;
      putl "proc_title " value;
   end;

   define event header;
      putl "header " value;
   end;

   define event data;
      start:
         put "data";
         put " " value / if exists(value);
         putl;
      finish:
         putl "/data";
   end;

   define event image;
      putl "image " url;
   end;
end;
