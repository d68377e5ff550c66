/* LaTeX: a complete article that pdflatex compiles with the base packages alone (array,
   longtable, graphicx). Tables are longtables whose cells all go through \multicolumn, so
   spanning headers and the gaps that row spans leave are placed by column number; titles,
   footnotes and by-lines are centred lines; listings keep their lines and blanks. */
define tagset tagsets.latex;
   output_type = latex;
   nobreakspace = "~";
   split = "\\{}";
   /* The quote, dollar, underscore, caret and tilde come from the typewriter font: the text
      font of the default encoding has no straight quote, draws the underscore as a rule and
      the caret and tilde as accents, and takes the dollar from a font that is not shipped
      as outlines. */
   map = '\{}%&$#_^~<>"';
   mapsub = '/\textbackslash{}/\{/\}/\%/\&/\texttt{\char36}/\#/\texttt{\char95}/\texttt{\char94}/\texttt{\char126}/\textless{}/\textgreater{}/\texttt{\char34}/';

   /* The preamble. A cell names its first and last column: \kelto writes the & that bring
      the row from the column last filled (counter kelcol) to the cell's first one, by
      expansion alone, so that \multicolumn still opens the cell; \kelat, inside the cell,
      records its last column. Columns under a row span from above are thus left empty
      without any event for them. A cell holds a one-column tabular so that \\ can break
      its lines. \kellisting makes line ends and blanks count, for listings; it ends lines
      with \endgraf since tabular cells take \par for nothing. */
   define event preamble;
      putl "\documentclass{article}";
      putl "\usepackage{array}";
      putl "\usepackage{longtable}";
      putl "\usepackage{graphicx}";
      putl "\newcounter{kelcol}";
      putl "\newcommand\kelkeep[1]{#1}";
      putl "\newcommand\keldrop[1]{}";
      putl "\newcommand\kelamps[1]{\ifnum#1>0 \expandafter\kelkeep\else\expandafter\keldrop\fi";
      putl "  {&\expandafter\kelamps\expandafter{\number\numexpr#1-1\relax}}}";
      putl "\newcommand\kelto[1]{\expandafter\kelamps\expandafter{\number\numexpr#1-\value{kelcol}\relax}}";
      putl "\newcommand\kelat[1]{\setcounter{kelcol}{#1}}";
      putl "\newcommand\kelrow{\setcounter{kelcol}{1}}";
      putl "\newcommand\kelcell[5]{\multicolumn{#1}{#2#3|}{\kelat{#4}\begin{tabular}[t]{@{}#3@{}}#5\end{tabular}}}";
      putl "\newcommand\kelhcell[5]{\multicolumn{#1}{#2#3|}{\kelat{#4}\begin{tabular}[t]{@{}>{\bfseries}#3@{}}#5\end{tabular}}}";
      putl "\begingroup\catcode`\^^M=\active\catcode`\ =\active\gdef\kellisting{\ttfamily\catcode`\^^M=\active\def^^M{\leavevmode\endgraf}\catcode`\ =\active\def {\leavevmode\space}}\endgroup%";
   end;

   define event doc;
      start:
         trigger preamble;
      finish:
         putl "\end{document}";
   end;

   define event doc_title;
      putl "\title{" value "}" / if exists(value);
   end;

   define event doc_body;
      start:
         putl "\begin{document}";
   end;

   /* A contents file of its own is a document too; its entries are paragraphs. */
   define event Contents;
      start:
         trigger preamble;
      finish:
         putl "\end{document}";
   end;

   define event contents_body;
      start:
         putl "\begin{document}";
   end;

   define event contents_title;
      putl "\section*{" value "}" / if exists(value);
   end;

   define event list_entry;
      putl "\par\noindent " value "\par" / if exists(value);
   end;

   /* Contents entries: in the body a heading by their depth, in a contents file of its own
      a line indented by it. */
   define event branch;
      start:
         trigger heading;
         trigger contents_line;
   end;

   define event leaf;
      start:
         trigger heading;
         trigger contents_line;
   end;

   define event contents_line;
      target = contents;
      break / if !exists(value);
      putl "\par\noindent " value "\par" / if cmp(toc_level, "1");
      putl "\par\noindent\hspace*{1.5em}" value "\par" / if cmp(toc_level, "2");
      putl "\par\noindent\hspace*{3em}" value "\par" / if cmp(toc_level, "3");
      break / if cmp(toc_level, "1");
      break / if cmp(toc_level, "2");
      break / if cmp(toc_level, "3");
      putl "\par\noindent\hspace*{4.5em}" value "\par";
   end;

   define event heading;
      break / if !exists(value);
      putl "\section*{" value "}" / if cmp(toc_level, "1");
      putl "\subsection*{" value "}" / if cmp(toc_level, "2");
      break / if cmp(toc_level, "1");
      break / if cmp(toc_level, "2");
      putl "\subsubsection*{" value "}";
   end;

   define event centred_line;
      break / if !exists(value);
      putl "\begin{center}";
      putl value;
      putl "\end{center}";
   end;

   define event system_title;
      trigger centred_line;
   end;

   define event proc_title;
      trigger centred_line;
   end;

   define event title;
      trigger centred_line;
   end;

   define event byline;
      trigger centred_line;
   end;

   define event system_footer;
      break / if !exists(value);
      putl "\begin{center}\footnotesize";
      putl value;
      putl "\end{center}";
   end;

   define event paragraph_line;
      putl "\par\noindent " value "\par" / if exists(value);
   end;

   define event note;
      trigger paragraph_line;
   end;

   define event warning;
      trigger paragraph_line;
   end;

   define event error;
      trigger paragraph_line;
   end;

   define event fatal;
      trigger paragraph_line;
   end;

   define event Paragraph;
      putl "\par";
   end;

   define event pagebreak;
      putl "\clearpage";
   end;

   define event line;
      putl "\par\noindent\rule{\linewidth}{0.4pt}\par";
   end;

   /* The braces keep a following "[" from being read as the break's spacing. */
   define event breakline;
      put "\\{}";
   end;

   define event format;
      put value;
   end;

   define event hyperlink;
      put value;
   end;

   define event center;
      start:
         putl "\begin{center}";
      finish:
         putl "\end{center}";
   end;

   define event verbatim;
      start:
         putl "\begin{flushleft}\ttfamily";
      finish:
         putl "\end{flushleft}";
   end;

   /* Graphs: the picture file the graph was played into. */
   define event output_object;
      start:
         putl "\begin{center}";
      finish:
         putl "\end{center}";
   end;

   define event image;
      putl "\includegraphics{" url "}" / if exists(url);
   end;

   /* Tables. The column block comes in the table's deferred section, at its start. */
   define event table;
      start:
         putl "\kelrow";
      finish:
         putl "\hline";
         putl "\end{longtable}";
   end;

   define event colspecs;
      start:
         put "\begin{longtable}{";
      finish:
         putl "|}";
         putl "\hline";
   end;

   define event colspec_entry;
      put "|" just / if exists(just);
      put "|l" / if !exists(just);
   end;

   define event table_head;
      finish:
         putl "\hline";
   end;

   define event row;
      start:
         putl "\hline" / if cmp(section, "foot");
      finish:
         putl "\kelrow\\";
   end;

   define event data;
      start:
         trigger cell;
      finish:
         putl "}";
   end;

   define event header;
      start:
         trigger cell;
      finish:
         putl "}";
   end;

   /* A cell without a value is a listing's: its lines follow as they stand, in the column
      it starts in. */
   define event cell;
      put "\kelto{" colstart "}" / if exists(colstart);
      trigger listing_cell / if !exists(value);
      break / if !exists(value);
      put "\kelhcell" / if cmp(event_name, "header");
      put "\kelcell" / if !cmp(event_name, "header");
      put "{" colspan "}" / if exists(colspan);
      put "{1}" / if !exists(colspan);
      put "{|}" / if cmp(colstart, "1");
      put "{}" / if !cmp(colstart, "1");
      put "{" just "}" / if exists(just);
      put "{l}" / if !exists(just);
      put "{" colend "}" / if exists(colend);
      put "{" colstart "}" / if !exists(colend);
      put "{" value;
   end;

   define event listing_cell;
      put "\kelat{" colstart "}" / if exists(colstart);
      putl "\vtop{\hsize=0.9\linewidth\parindent=0pt\kellisting%";
   end;
end;
