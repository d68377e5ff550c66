/* The HTML destination's tagset: the plain HTML writer with a style class on every element
   that has one, and a style sheet made of one rule per style element of the style
   template. The sheet is a file of its own when the destination names one; the head always
   carries the rule of the page's own style, so a page without the sheet still reads. */
define tagset Htmlcss;
   parent = Tagsets.default;

   define event class_attribute;
      putq " class=" htmlclass;
   end;

   define event embedded_style;
      break / if !exists(htmlclass);
      putl "<style>";
      trigger style_rule;
      putl "</style>";
   end;

   /* One rule for the current style element; the sheet writes one per element. */
   define event style_class;
      start:
         trigger style_rule;
   end;

   define event style_rule;
      break / if !exists(htmlclass);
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
      putl "}";
   end;
end;
