/* The plain HTML writer every tagset look-up falls back to: a whole HTML5 document with
   no style sheet. Each element that could carry a style class triggers "class_attribute",
   which writes nothing here, so that a tagset inheriting from this one can add classes
   without repeating the elements. */
define tagset Tagsets.default;
   output_type = html;
   nobreakspace = "&nbsp;";
   split = "<br>";
   /* A line end in a text is a line break of the page (HTML would show it as a blank). */
   map = '<>&"' '0A'x;
   mapsub = "/&lt;/&gt;/&amp;/&quot;/<br>/";

   define event class_attribute;
   end;

   /* The head's own style rules; nothing for a plain page. */
   define event embedded_style;
   end;

   /* ---- the document and its head */

   define event doc;
      start:
         putl "<!DOCTYPE html>";
         putl "<html lang=""en"">";
      finish:
         putl "</html>";
   end;

   define event doc_head;
      start:
         putl "<head>";
         putq "<meta charset=" encoding ">" nl / if exists(encoding);
         putl "<meta charset=""UTF-8"">" / if !exists(encoding);
         putl value / if exists(value);
      finish:
         trigger embedded_style;
         putl "</head>";
   end;

   define event doc_meta;
      putl value / if exists(value);
   end;

   define event doc_title;
      putl "<title>" title "</title>" / if exists(title);
      putl "<title>Output</title>" / if !exists(title);
   end;

   define event stylesheet_link;
      putq "<link rel=""stylesheet"" href=" url ">" nl / if exists(url);
   end;

   define event code_link;
      putq "<script src=" url "></script>" nl / if exists(url);
   end;

   define event doc_body;
      start:
         put "<body";
         trigger class_attribute;
         putl ">";
      finish:
         putl "</body>";
   end;

   define event proc;
      start:
         putl "<div>";
      finish:
         putl "</div>";
   end;

   /* ---- anchors, page breaks, titles and by-lines */

   define event anchor;
      putq "<a id=" name "></a>" nl;
   end;

   define event pagebreak;
      putl "<hr>";
   end;

   define event system_title;
      put "<h1";
      trigger class_attribute;
      put ">";
      put value;
      putl "</h1>";
   end;

   define event system_footer;
      put "<p";
      trigger class_attribute;
      put ">";
      put value;
      putl "</p>";
   end;

   define event proc_title;
      trigger system_footer;
   end;

   define event byline;
      trigger system_footer;
   end;

   define event note;
      trigger system_footer;
   end;

   define event warning;
      trigger system_footer;
   end;

   define event error;
      trigger system_footer;
   end;

   define event fatal;
      trigger system_footer;
   end;

   /* Graph titles: their text comes between start and finish. */
   define event title;
      start:
         put "<p";
         trigger class_attribute;
         put ">";
      finish:
         putl "</p>";
   end;

   /* ---- tables */

   define event table;
      start:
         put "<table";
         trigger class_attribute;
         putl ">";
      finish:
         putl "</table>";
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
         putl "<tr>";
      finish:
         putl "</tr>";
   end;

   define event header;
      start:
         put "<th";
         trigger class_attribute;
         trigger cell_spans;
         put ">";
         put value;
      finish:
         putl "</th>";
   end;

   /* Head cells, and the row headers of trees, are header cells; a listing's lines keep
      their line ends. */
   define event data;
      start:
         trigger cell_open;
         trigger class_attribute;
         trigger cell_spans;
         put ">";
         put "<pre>" / if cmp(htmlclass, "Batch");
         put value;
      finish:
         put "</pre>" / if cmp(htmlclass, "Batch");
         trigger cell_close;
   end;

   define event cell_open;
      put "<th" / if cmp(section, "head");
      break / if cmp(section, "head");
      put "<th" / if cmp(htmlclass, "Header");
      break / if cmp(htmlclass, "Header");
      put "<td";
   end;

   define event cell_close;
      putl "</th>" / if cmp(section, "head");
      break / if cmp(section, "head");
      putl "</th>" / if cmp(htmlclass, "Header");
      break / if cmp(htmlclass, "Header");
      putl "</td>";
   end;

   /* A cell's spans, and its column's justification, which the cell's style element does not
      know: a text column of a table whose data style is right-justified stays left. */
   define event cell_spans;
      putq " colspan=" colspan;
      putq " rowspan=" rowspan;
      put ' style="text-align: left"' / if cmp(just, "l");
      put ' style="text-align: center"' / if cmp(just, "c");
      put ' style="text-align: right"' / if cmp(just, "r");
      put ' style="text-align: right"' / if cmp(just, "d");
   end;

   /* A missing text value is shown as an empty cell that still takes its place. */
   define event cell_is_empty;
      put "&nbsp;" / if !cmp(htmlclass, "Batch");
   end;

   define event breakline;
      put "<br>";
   end;

   define event format;
      put value;
   end;

   define event line;
      putl "<hr>";
   end;

   define event paragraph;
      putl "<br>";
   end;

   define event verbatim;
      start:
         put "<pre>";
      finish:
         putl "</pre>";
   end;

   define event center;
      start:
         putl "<div style=""text-align: center"">";
      finish:
         putl "</div>";
   end;

   define event list;
      start:
         put "<ul";
         trigger class_attribute;
         putl ">";
      finish:
         putl "</ul>";
   end;

   define event list_entry;
      put "<li";
      trigger class_attribute;
      put ">";
      put value;
      putl "</li>";
   end;

   define event hyperlink;
      putq "<a href=" url;
      put ">";
      put value;
      put "</a>";
   end;

   /* ---- graphs and pictures */

   define event output_object;
      start:
         put "<div";
         trigger class_attribute;
         putl ">";
      finish:
         putl "</div>";
   end;

   define event image;
      putq "<img src=" url;
      putl " alt=""Graph"">";
   end;

   /* ---- the contents file */

   define event Contents;
      start:
         trigger doc start;
      finish:
         trigger doc finish;
   end;

   define event contents_head;
      start:
         trigger doc_head start;
      finish:
         trigger doc_head finish;
   end;

   define event contents_body;
      start:
         trigger doc_body start;
      finish:
         trigger doc_body finish;
   end;

   define event contents_title;
      put "<h1";
      trigger class_attribute;
      putl ">Contents</h1>";
   end;

   /* The agent raises contents entries on the body; their links are written into the
      contents file, a folder as an item that holds the list of its entries. */
   define event branch;
      start:
         trigger contents_folder start;
      finish:
         trigger contents_folder finish;
   end;

   define event leaf;
      trigger contents_leaf;
   end;

   define event contents_folder;
      target = contents;
      start:
         trigger contents_link;
         putl;
         putl "<ul>";
      finish:
         putl "</ul></li>";
   end;

   define event contents_leaf;
      target = contents;
      trigger contents_link;
      putl "</li>";
   end;

   define event contents_link;
      put "<li";
      trigger class_attribute;
      put ">";
      putq "<a href=" url / if exists(url);
      putq " target=" hreftarget / if exists(url);
      put ">" / if exists(url);
      put value;
      put "</a>" / if exists(url);
   end;

   /* ---- the frame file: the contents beside or above the body */

   define event top_file;
      start:
         trigger doc start;
      finish:
         trigger doc finish;
   end;

   define event top_head;
      start:
         trigger doc_head start;
      finish:
         trigger doc_head finish;
   end;

   define event top_meta;
      trigger doc_meta;
   end;

   define event top_title;
      trigger doc_title;
   end;

   define event top_code;
      start:
         putl "<body style=""margin: 0; display: flex; height: 100vh"">" / if cmp(colcount, "2");
         putl "<body style=""margin: 0; display: flex; flex-direction: column; height: 100vh"">" / if !cmp(colcount, "2");
      finish:
         putl "</body>";
   end;

   define event content_frame;
      putq "<iframe name=""contents"" title=""Contents"" src=" url / if exists(url);
      putl " style=""flex: 1; border: 0""></iframe>" / if exists(url);
   end;

   define event body_frame;
      putq "<iframe name=""body"" title=""Body"" src=" url / if exists(url);
      putl " style=""flex: 3; border: 0""></iframe>" / if exists(url);
   end;

   /* ---- reports: a page's heading caption and its continuation caption stay in one
      block with their table. */

   define event association;
      start:
         putl "<div class=""association"">";
      finish:
         putl "</div>";
   end;

   define event caption;
      start:
         put "<p class=""caption"">";
         put text;
      finish:
         putl "</p>";
   end;
end;
