/* WML 1.1: a deck of one card holding the run's titles, by-lines and footnotes as
   paragraphs, its tables as grids of rows and cells, pictures and links; the contents file is
   a deck of its own. Markup characters in values become entities, a carriage return a
   character reference (a parser reads a raw one as a line feed), and a dollar sign is
   doubled, since WML reads a single one as the start of a variable. */
define tagset tagsets.wml;
   output_type = wml;
   map = '<>&"''$' '0D'x;
   mapsub = '/&lt;/&gt;/&amp;/&quot;/&apos;/$$/&#13;/';
   nobreakspace = "&#160;";
   split = "<br/>";

   define event prologue;
      put '<?xml version="1.0"';
      putq " encoding=" encoding;
      putl "?>";
      putl '<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">';
      putl "<wml>";
   end;

   /* A card opens with the document's title; an empty one still names the attribute. */
   define event card;
      put "<card";
      putq " id=" anchor;
      put ' title="';
      put title;
      putl '">';
   end;

   define event doc;
      start:
         trigger prologue;
      finish:
         putl "</wml>";
   end;

   /* A contents link can only lead to a card. The body's first anchor names the card that
      opens with the body; each later one ends the card and opens one of its own id. */
   define event doc_body;
      start:
         trigger card;
         block anchor;
      finish:
         unblock anchor;
         putl "</card>";
   end;

   define event output;
      finish:
         unblock anchor;
   end;

   define event anchor;
      putl "</card>";
      putq "<card id=" name;
      put ' title="';
      put title;
      putl '">';
   end;

   /* Titles, footnotes, by-lines and messages: a paragraph each. */
   define event text_paragraph;
      putl "<p>" value "</p>" / if exists(value);
   end;

   define event system_title;
      trigger text_paragraph;
   end;

   define event system_footer;
      trigger text_paragraph;
   end;

   define event proc_title;
      trigger text_paragraph;
   end;

   define event byline;
      trigger text_paragraph;
   end;

   define event note;
      trigger text_paragraph;
   end;

   define event warning;
      trigger text_paragraph;
   end;

   define event error;
      trigger text_paragraph;
   end;

   define event fatal;
      trigger text_paragraph;
   end;

   /* A graph title: the document writes its text between the two phases. */
   define event title;
      start:
         put "<p>";
      finish:
         putl "</p>";
   end;

   define event breakline;
      put "<br/>";
   end;

   /* A table stands in a paragraph. Its column count arrives with the column descriptions,
      which the document places on the lines just after the table's start: the table element
      opens there. */
   define event table;
      start:
         putl "<p>";
      finish:
         putl "</table>";
         putl "</p>";
   end;

   define event colspecs;
      start:
         putq "<table columns=" colcount ">" nl;
   end;

   define event row;
      start:
         putl "<tr>";
      finish:
         putl "</tr>";
   end;

   /* A missing text reaches the cell as one blank and is written as nothing. */
   define event data;
      start:
         put "<td>";
         put value / if !cmp(value, " ");
      finish:
         putl "</td>";
   end;

   define event header;
      start:
         trigger data start;
      finish:
         trigger data finish;
   end;

   /* WML has no spans and a reader places cells by count: the columns a header spans after
      its first, and each column a row span from above covers, are empty cells of the grid. */
   define event colspanfill;
      putl "<td/>";
   end;

   define event rowspancolspanfill;
      putl "<td/>";
   end;

   /* A picture stands in a paragraph; its file name is its alternative text. */
   define event image;
      putq "<p><img src=" url " alt=" url "/></p>" nl / if exists(url);
   end;

   define event hyperlink;
      putq "<a href=" url ">" / if exists(url);
      put value;
      put "</a>" / if exists(url);
   end;

   /* The contents file: a deck whose card links each entry to its place in the body. The
      body's events hand their values on through the trigger. */
   define event contents;
      start:
         trigger prologue;
         put '<card id="contents" title="';
         put title;
         putl '">';
      finish:
         putl "</card>";
         putl "</wml>";
   end;

   define event contents_entry;
      target = contents;
      putq "<p><a href=" url ">" / if exists(url);
      put "<p>" / if !exists(url);
      put value;
      putl "</a></p>" / if exists(url);
      putl "</p>" / if !exists(url);
   end;

   define event branch;
      start:
         trigger contents_entry start / if exists(value);
   end;

   define event leaf;
      start:
         trigger contents_entry start / if exists(value);
   end;

   /* A report page's heading and continuation captions: paragraphs of their own. */
   define event caption;
      start:
         put "<p>";
         put text;
      finish:
         putl "</p>";
   end;
end;
