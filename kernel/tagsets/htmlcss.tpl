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

   /* One rule for the current style element, on a line of its own; the sheet writes one
      per element. */
   define event style_class;
      start:
         trigger style_rule;
   end;

   define event style_rule;
      break / if !exists(htmlclass);
      trigger table_rule / if exists(rules);
      break / if exists(rules);
      put "." htmlclass " {";
      trigger font_rule;
      put " border-color: " bordercolor ";" / if exists(bordercolor);
      put " border-width: " borderwidth ";" / if exists(borderwidth);
      put " border-style: solid;" / if exists(borderwidth);
      put " text-align: left;" / if cmp(just, "l");
      put " text-align: center;" / if cmp(just, "c");
      put " text-align: right;" / if cmp(just, "r");
      put " text-align: right;" / if cmp(just, "d");
      put " vertical-align: top;" / if cmp(vjust, "t");
      put " vertical-align: middle;" / if cmp(vjust, "m");
      put " vertical-align: middle;" / if cmp(vjust, "c");
      put " vertical-align: bottom;" / if cmp(vjust, "b");
      put " padding: " cellpadding ";" / if exists(cellpadding);
      putl " }";
   end;

   define event font_rule;
      put " font-family: " font_face ";" / if exists(font_face);
      put " font-size: " font_size ";" / if exists(font_size);
      put " font-weight: " font_weight ";" / if exists(font_weight);
      put " font-style: " font_style ";" / if exists(font_style);
      put " color: " foreground ";" / if exists(foreground);
      put " background-color: " background ";" / if exists(background);
   end;

   /* A table's element: its frame round the table (box, void, above, below, hsides,
      vsides, lhs, rhs), its rules between the cells (all, rows, cols, groups, none), both
      in its border width and colour, and its cell padding in every cell. */
   define event table_rule;
      put "." htmlclass " {";
      trigger font_rule;
      put " border-collapse: collapse;";
      put " border-style: solid;" / if cmp(frame, "box");
      put " border-top-style: solid;" / if cmp(frame, "above");
      put " border-bottom-style: solid;" / if cmp(frame, "below");
      put " border-top-style: solid; border-bottom-style: solid;" / if cmp(frame, "hsides");
      put " border-left-style: solid; border-right-style: solid;" / if cmp(frame, "vsides");
      put " border-left-style: solid;" / if cmp(frame, "lhs");
      put " border-right-style: solid;" / if cmp(frame, "rhs");
      put " border-width: " borderwidth ";" / if exists(frame, borderwidth);
      put " border-color: " bordercolor ";" / if exists(frame, bordercolor);
      putl " }";
      put "." htmlclass " th, ." htmlclass " td {";
      put " border-style: solid;" / if cmp(rules, "all");
      put " border-top-style: solid; border-bottom-style: solid;" / if cmp(rules, "rows");
      put " border-left-style: solid; border-right-style: solid;" / if cmp(rules, "cols");
      put " border-width: " borderwidth ";" / if exists(borderwidth);
      put " border-color: " bordercolor ";" / if exists(bordercolor);
      put " padding: " cellpadding ";" / if exists(cellpadding);
      putl " }";
      break / if !cmp(rules, "groups");
      put "." htmlclass " thead, ." htmlclass " tbody, ." htmlclass " tfoot {";
      put " border-style: solid;";
      put " border-width: " borderwidth ";" / if exists(borderwidth);
      put " border-color: " bordercolor ";" / if exists(bordercolor);
      putl " }";
   end;
end;
