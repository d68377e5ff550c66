/* Stand-ins for the shipped HTML and CSV tagsets, for the streaming benchmark to run when
   kernel/tagsets lacks them: a table writer each, writing every row as it arrives, so that the
   benchmark measures the destination's own machinery and not a tagset's extras. */
define tagset Tagsets.BenchHtml;
   output_type = html;
   indent = 2;
   nobreakspace = "&nbsp;";
   map = "<>&";
   mapsub = "/&lt;/&gt;/&amp;/";

   define event doc;
      start:
         putl "<html>";
         putl "<body>";
      finish:
         putl "</body>";
         putl "</html>";
   end;

   define event table;
      start:
         putl "<table>";
         ndent;
      finish:
         xdent;
         putl "</table>";
   end;

   define event row;
      start:
         put "<tr>";
      finish:
         putl "</tr>";
   end;

   define event header;
      put "<th>" value "</th>";
   end;

   define event data;
      put "<td>" value "</td>";
   end;
end;

define tagset Tagsets.BenchCsv;
   output_type = csv;

   define event row;
      finish:
         put nl;
   end;

   define event header;
      putq value;
      put "," / if !cmp(colend, colcount);
   end;

   define event data;
      putq value;
      put "," / if !cmp(colend, colcount);
   end;
end;
