/* The HTML destination's tagset: the plain HTML writer with a style class on every element
   that has one, and a style sheet made of one rule per style element of the style
   template. The sheet is a file of its own when the destination names one, and is written
   into the head when it names none. The head always carries the rule of the page's own
   style (which centres the page's tables when it centres the page), so a page without the
   sheet still reads. */
define tagset Htmlcss;
   parent = Tagsets.default;

   define event class_attribute;
      putq " class=" htmlclass;
   end;

   define event embedded_style;
      break / if !exists(htmlclass);
      putl "<style>";
      trigger style_rule;
      put "." htmlclass " table { margin-left: auto; margin-right: auto; }" nl / if cmp(just, "c");
      putl "</style>";
   end;

   /* The style sheet in the head of a page without a sheet file. */
   define event embedded_styles;
      start:
         putl "<style>";
      finish:
         putl "</style>";
   end;

   /* One rule for the current style element; the sheet writes one per element. */
   define event style_class;
      start:
         trigger style_rule;
   end;

   define event style_rule;
      break / if !exists(htmlclass);
      trigger table_rule / if exists(rules);
      break / if exists(rules);
      put "." htmlclass " {" nl;
      putl "  font-family: " font_face ";" / if exists(font_face);
      putl "  font-size: " font_size ";" / if exists(font_size);
      putl "  font-weight: " font_weight ";" / if exists(font_weight);
      putl "  font-style: " font_style ";" / if exists(font_style);
      putl "  color: " foreground ";" / if exists(foreground);
      putl "  background-color: " background ";" / if exists(background);
      putl "  border-color: " bordercolor ";" / if exists(bordercolor);
      putl "  border-width: " borderwidth ";" / if exists(borderwidth);
      putl "  border-style: solid;" / if exists(borderwidth);
      putl "  text-align: left;" / if cmp(just, "l");
      putl "  text-align: center;" / if cmp(just, "c");
      putl "  text-align: right;" / if cmp(just, "r");
      putl "  vertical-align: top;" / if cmp(vjust, "t");
      putl "  vertical-align: middle;" / if cmp(vjust, "m");
      putl "  vertical-align: middle;" / if cmp(vjust, "c");
      putl "  vertical-align: bottom;" / if cmp(vjust, "b");
      putl "  padding: " cellpadding ";" / if exists(cellpadding);
      putl "}";
   end;

   /* A table's element: its frame round the table (box, void, above, below, hsides,
      vsides, lhs, rhs), its rules between the cells (all, rows, cols, groups, none), both
      in its border width and colour, and its cell padding in every cell. */
   define event table_rule;
      put "." htmlclass " {" nl;
      putl "  font-family: " font_face ";" / if exists(font_face);
      putl "  font-size: " font_size ";" / if exists(font_size);
      putl "  color: " foreground ";" / if exists(foreground);
      putl "  background-color: " background ";" / if exists(background);
      putl "  border-collapse: collapse;";
      putl "  border-style: solid;" / if cmp(frame, "box");
      putl "  border-top-style: solid;" / if cmp(frame, "above");
      putl "  border-bottom-style: solid;" / if cmp(frame, "below");
      putl "  border-top-style: solid;" / if cmp(frame, "hsides");
      putl "  border-bottom-style: solid;" / if cmp(frame, "hsides");
      putl "  border-left-style: solid;" / if cmp(frame, "vsides");
      putl "  border-right-style: solid;" / if cmp(frame, "vsides");
      putl "  border-left-style: solid;" / if cmp(frame, "lhs");
      putl "  border-right-style: solid;" / if cmp(frame, "rhs");
      putl "  border-width: " borderwidth ";" / if exists(frame, borderwidth);
      putl "  border-color: " bordercolor ";" / if exists(frame, bordercolor);
      putl "}";
      put "." htmlclass " th, ." htmlclass " td {" nl;
      putl "  border-style: solid;" / if cmp(rules, "all");
      putl "  border-top-style: solid;" / if cmp(rules, "rows");
      putl "  border-bottom-style: solid;" / if cmp(rules, "rows");
      putl "  border-left-style: solid;" / if cmp(rules, "cols");
      putl "  border-right-style: solid;" / if cmp(rules, "cols");
      putl "  border-width: " borderwidth ";" / if exists(borderwidth);
      putl "  border-color: " bordercolor ";" / if exists(bordercolor);
      putl "  padding: " cellpadding ";" / if exists(cellpadding);
      putl "}";
      break / if !cmp(rules, "groups");
      put "." htmlclass " thead, ." htmlclass " tbody, ." htmlclass " tfoot {" nl;
      putl "  border-style: solid;";
      putl "  border-width: " borderwidth ";" / if exists(borderwidth);
      putl "  border-color: " bordercolor ";" / if exists(bordercolor);
      putl "}";
   end;
end;
