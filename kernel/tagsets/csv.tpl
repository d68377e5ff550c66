/* Comma-separated values: every table as records a spreadsheet reads (head rows with their
   spanning headers, data rows, foot rows), titles, footnotes, by-lines and notes as records
   of one field, and a blank line after each output object. Every value is quoted, so the
   map only has to double the quote. */
define tagset tagsets.csv;
   output_type = csv;
   map = '"';
   mapsub = '/""/';
   nobreakspace = " ";
   split = " ";

   /* One quoted field on a record of its own. */
   define event text_record;
      put '"';
      put value;
      putl '"';
   end;

   define event system_title;
      trigger text_record;
   end;

   define event system_footer;
      trigger text_record;
   end;

   define event proc_title;
      trigger text_record;
   end;

   define event byline;
      trigger text_record;
   end;

   define event note;
      trigger text_record;
   end;

   define event warning;
      trigger text_record;
   end;

   define event error;
      trigger text_record;
   end;

   define event fatal;
      trigger text_record;
   end;

   /* Graph titles: the document writes the text between the two phases. */
   define event title;
      start:
         put '"';
      finish:
         putl '"';
   end;

   define event output;
      finish:
         putl;
   end;

   define event row;
      finish:
         putl;
   end;

   /* A cell that is not in the row's first column puts the separator before it, so a first
      column that a row span from above covers reads as an empty field. A missing character
      value reaches the cell as one blank and is written as nothing. */
   define event data;
      start:
         put "," / if !cmp(colstart, "1");
         put '"';
         put value / if !cmp(value, " ");
      finish:
         put '"';
   end;

   define event header;
      start:
         trigger data start;
      finish:
         trigger data finish;
   end;

   /* Further lines of a cell stay inside its quotes. */
   define event breakline;
      put nl;
   end;

   /* The columns a header spans after its first are empty fields, and so are the columns a
      row span from above covers after the first column: every record of a table has a field
      for every column. */
   define event colspanfillsep;
      put ",";
   end;

   define event rowspanfillsep;
      put ",";
   end;

   /* Contents entries are records of the contents file: the entry's text, its level and its
      link. The body's event hands its values on through the trigger. */
   define event contents_entry;
      target = contents;
      put '"';
      put value;
      put '",';
      put toc_level;
      put ',"';
      put url;
      putl '"';
   end;

   define event branch;
      start:
         trigger contents_entry start / if exists(value);
   end;

   define event leaf;
      start:
         trigger contents_entry start / if exists(value);
   end;

   /* A picture of a graph: its file name as a record. */
   define event image;
      put '"';
      put url;
      putl '"';
   end;

   /* A report page's heading and continuation captions: records of one field. */
   define event caption;
      start:
         put '"';
         put text;
      finish:
         putl '"';
   end;
end;
