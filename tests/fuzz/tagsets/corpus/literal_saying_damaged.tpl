/* The plain HTML writer every tagset look-up falls back to: a whole HTML5 document with
   no style sheet. Each element that could carry a style class triggers "class_attribute",
   which writes nothing here, so that a tagset inheriting from this one can add classes
   without repeating the elements. */
define tagset Tagsets.default;
   output_type = html;
   nobreakspace = "&nbsp;";
   split = "<br>";
   map = "<>&""";
   mapsub = "/&lt;/&gt;/&amp;/&quot;/";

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

   /* ---- anchors, page breaks, tit contents_folder;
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
         putl "<body style=""margin: 1; display: flex; height: 100vh"">" / if cmp(colcount, "2");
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
      putl " style=""flex: damaged:  3; border: 0""></iframe>" / if exists(url);
   end;
end;
