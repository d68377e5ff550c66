/* LaTeX: a complete article that pdflatex compiles with the base packages alone (array,
   longtable, graphicx, iftex, and Latin Modern's outlines for the symbols of the T1 and TS1
   encodings), and lualatex or xelatex with fontspec. A table is written as a list of cells,
   each naming its first and last column, that the preamble's macros measure and lay out: a
   column is as wide as its widest
   text up to a cap, longer texts wrap, a spanning text widens the columns it spans, and a
   table wider than the line is cut into panels of the columns that fit, the stub columns
   repeated in each. A text that cannot wrap at its blanks breaks between characters.
   Listings are paragraphs of typewriter lines that keep their blanks and break across
   pages, a line wider than the page breaking as a cell's text does.
   A character that LaTeX has a text or math command for comes as \kels{00B1}{\textpm}{...},
   which pdflatex sets through the command and the other engines as the character. Any other
   character beyond the Latin letters of the base fonts comes as \kelu{0E01}{...} (\kelw for
   an ideograph, kana or hangul, after which a line may break): pdflatex shows the code,
   \texttt{[U+0E01]}; lualatex and xelatex draw the character from the current face or, when
   that lacks it, from the first fallback face of the typesetting machine's that has it. A run
   that the bidi algorithm sets right to left comes inside \kelrtl{...}, a left-to-right run
   within it inside \kelltr{...}: lualatex and xelatex reverse them, pdflatex sets them as
   they stand. */
define tagset tagsets.latex;
   output_type = latex;
   nobreakspace = "~";
   /* A line break that starts its line first, so that an empty line, or one of blanks alone,
      is a line too (a break in vertical mode is an error). */
   split = "\leavevmode\\{}";
   /* The quotes, dollar, underscore, caret and tilde come from the typewriter font: the text
      font of the default encoding has no straight quotes, draws the underscore as a rule and
      the caret and tilde as accents, and takes the dollar from a font that is not shipped
      as outlines. Its backquote and apostrophe would be curly quotes, and with a ! or ?
      before them, or doubled, ligatures; so would two or three hyphens be dashes, which the
      empty group after each hyphen keeps apart (lualatex, which makes ligatures after the
      groups are gone, sets its text without them). The straight quote and the backquote
      stand at other places in each engine's typewriter font: the preamble's \kelq and \kelg
      take them from there. Its bar is a dash. A line end in a text is a line break. */
   map = '\{}%&$#_^~<>"''`-|' '0A'x;
   mapsub = '/\textbackslash{}/\{/\}/\%/\&/\texttt{\char36}/\#/\texttt{\char95}/\texttt{\char94}/\texttt{\char126}/\textless{}/\textgreater{}/\texttt{\char34}/\kelq{}/\kelg{}/-{}/\textbar{}/\leavevmode\\{}/';

   /* The preamble. \keltable takes a c for each column and a | after each column group (the
      first group, when another follows, holds the stub columns) and reads the table up to
      \kelendtable: \kelc{first}{last}{h or d}{l, c or r}{text} cells, \kelr row ends and
      \kelhl rules. It measures the texts of one-column cells, packs the columns into panels
      of the line's width and writes each panel as a longtable of p columns, every cell a
      \multicolumn of the columns it spans in the panel, so that the gaps a row span leaves
      stay empty. A column whose text is wider than the cap counts as the cap, wraps, and
      shares what the panel leaves of the line's width. \kellisting, in place of the first cell, makes the table a
      listing: line ends and blanks count up to the } that ends its cell. */
   define event preamble;
      putl "\documentclass{article}";
      putl "\usepackage{array}";
      putl "\usepackage{longtable}";
      putl "\usepackage{graphicx}";
      putl "\usepackage{iftex}";
      putl "\makeatletter";
      putl "\edef\kel@tt{\ttdefault}";
      putl "\ifPDFTeX";
      putl "  \def\kelu#1#2{\texttt{[U+#1]}\allowbreak{}}\let\kelw\kelu";
      putl "  \def\kels#1#2#3{{\edef\kel@t{\f@family}\fontencoding{T1}%";
      putl "    \fontfamily{\ifx\kel@t\kel@tt lmtt\else lmr\fi}\selectfont#2}}";
      putl "  \def\kelrtl#1{#1}\let\kelltr\kelrtl \def\kelq{\texttt{\char13}}\def\kelg{\texttt{\char18}}";
      putl "\else";
      putl "  \usepackage{fontspec}";
      putl "  \def\kelq{\texttt{\char39}}\def\kelg{\texttt{\char96}}";
      putl "% A character the current font lacks comes from the first fallback face that has it: DejaVu";
      putl "% Serif (DejaVu Sans Mono in typewriter text), then these families, of each face only where";
      putl "% the machine that typesets the file has it. The face is found once for each font and";
      putl "% character. Characters in a row that come from one face are set in one group, so that";
      putl "% the face shapes them together, told their script.";
      putl "  \def\kel@families{{DejaVu Sans}{Noto Sans}{Noto Sans Hebrew}{Noto Sans Arabic}";
      putl "    {Noto Sans Syriac}{Noto Sans Thaana}{Noto Sans NKo}{Noto Sans Armenian}";
      putl "    {Noto Sans Georgian}{Noto Sans Ethiopic}{Noto Sans Devanagari}{Noto Sans Bengali}";
      putl "    {Noto Sans Gurmukhi}{Noto Sans Gujarati}{Noto Sans Oriya}{Noto Sans Tamil}";
      putl "    {Noto Sans Telugu}{Noto Sans Kannada}{Noto Sans Malayalam}{Noto Sans Sinhala}";
      putl "    {Noto Sans Thai}{Noto Sans Lao}{Noto Sans Khmer}{Noto Sans Myanmar}";
      putl "    {Noto Serif Tibetan}{Noto Sans Mongolian}{Noto Sans Cherokee}";
      putl "    {Noto Sans Canadian Aboriginal}{Noto Sans Symbols}{Noto Sans Math}";
      putl "    {Noto Sans CJK SC}{Noto Sans CJK JP}{Noto Sans CJK TC}{Noto Sans CJK KR}";
      putl "    {Lohit Devanagari}{Lohit Bengali}{Lohit Gurmukhi}{Lohit Gujarati}{Lohit Odia}";
      putl "    {Lohit Tamil}{Lohit Telugu}{Lohit Kannada}{Lohit Malayalam}{Droid Sans Fallback}}";
      putl "  \ifLuaTeX";
      putl "    \setmainfont{Latin Modern Roman}[Ligatures=TeXOff]";
      putl "    \def\kel@face#1#2{\IfFontExistsTF{#2}{\expandafter\newfontfamily";
      putl "      \csname kel@f@\number#1\endcsname{#2}[Renderer=HarfBuzz]}{}}";
      putl "    \def\kelrtl#1{{\textdir TRT#1}}\def\kelltr#1{{\textdir TLT#1}}";
      putl "  \else";
      putl "    \def\kel@face#1#2{\IfFontExistsTF{#2}{\expandafter\newfontfamily";
      putl "      \csname kel@f@\number#1\endcsname{#2}}{}}";
      putl "    \TeXXeTstate=\@ne \def\kelrtl#1{{\beginR#1\endR}}\def\kelltr#1{{\beginL#1\endL}}";
      putl "  \fi";
      putl "% The OpenType scripts of the ranges whose letters a face shapes: first, last, script.";
      putl "  \def\kel@scripts{{0590}{05FF}{hebr}{0600}{06FF}{arab}{0700}{074F}{syrc}";
      putl "    {0750}{077F}{arab}{0780}{07BF}{thaa}{07C0}{07FF}{nko}{08A0}{08FF}{arab}";
      putl "    {0900}{097F}{dev2}{0980}{09FF}{bng2}{0A00}{0A7F}{gur2}{0A80}{0AFF}{gjr2}";
      putl "    {0B00}{0B7F}{ory2}{0B80}{0BFF}{tml2}{0C00}{0C7F}{tel2}{0C80}{0CFF}{knd2}";
      putl "    {0D00}{0D7F}{mlm2}{0D80}{0DFF}{sinh}{0E00}{0E7F}{thai}{0E80}{0EFF}{lao}";
      putl "    {0F00}{0FFF}{tibt}{1000}{109F}{mym2}{1200}{139F}{ethi}{1780}{17FF}{khmr}";
      putl "    {1800}{18AF}{mong}{A8E0}{A8FF}{dev2}{FB1D}{FB4F}{hebr}{FB50}{FDFF}{arab}";
      putl "    {FE70}{FEFF}{arab}}";
      putl "  \def\kel@scriptof#1{\ifcsname kel@s@#1\endcsname\else";
      putl "    \def\kel@code{""#1}\def\kel@hex{#1}\expandafter\global\expandafter\let";
      putl "    \csname kel@s@#1\endcsname\@empty \expandafter\kel@scan\kel@scripts\kel@end{}{}\fi";
      putl "    \edef\kel@script{\csname kel@s@#1\endcsname}}";
      putl "  \let\kel@end\relax";
      putl "  \def\kel@scan#1#2#3{\ifx\kel@end#1\else";
      putl "    \ifnum\kel@code<""#1 \else\ifnum\kel@code>""#2 \else";
      putl "      \expandafter\gdef\csname kel@s@\kel@hex\endcsname{#3}\fi\fi";
      putl "    \expandafter\kel@scan\fi}";
      putl "  \def\kel@shape{\ifx\kel@script\@empty\else";
      putl "    \edef\kel@t{\noexpand\addfontfeatures{RawFeature={script=\kel@script}}}\kel@t\fi}";
      putl "  \newcount\kel@fn \newcount\kel@fk \newcount\kel@fc \newcount\kel@skip";
      putl "  \kel@face1{DejaVu Serif}\kel@face2{DejaVu Sans Mono}\kel@fn=\tw@";
      putl "  \expandafter\@tfor\expandafter\kel@x\expandafter:\expandafter=\kel@families\do{%";
      putl "    \advance\kel@fn\@ne \kel@face\kel@fn\kel@x}";
      putl "  \def\kel@try#1{\begingroup\kel@fk=\z@ \loop\ifnum\kel@fk<\kel@fn \advance\kel@fk\@ne";
      putl "    \ifnum\kel@fk=\kel@skip\else\ifcsname kel@f@\number\kel@fk\endcsname";
      putl "      \begingroup\csname kel@f@\number\kel@fk\endcsname";
      putl "      \iffontchar\font""#1 \global\kel@fc=\kel@fk\fi\endgroup\fi\fi";
      putl "    \ifnum\kel@fc>\z@ \kel@fk=\kel@fn\fi\repeat\endgroup}";
      putl "  \def\kel@faceof#1{\ifcsname kel@c@\fontname\kel@base @#1\endcsname";
      putl "    \global\kel@fc=\csname kel@c@\fontname\kel@base @#1\endcsname\relax";
      putl "    \else\global\kel@fc=\z@ \iffontchar\kel@base""#1 \else\kel@try{#1}\fi";
      putl "      \expandafter\xdef\csname kel@c@\fontname\kel@base @#1\endcsname{\the\kel@fc}\fi}";
      putl "% \kel@open: the face and script of the group a run of characters is set in, if any.";
      putl "  \let\kel@open\@empty";
      putl "  \def\kelu#1#2{\ifx\kel@open\@empty \expandafter\let\expandafter\kel@base\the\font";
      putl "      \edef\kel@t{\f@family}\ifx\kel@t\kel@tt \kel@skip=\@ne\else\kel@skip=\tw@\fi\fi";
      putl "    \kel@faceof{#1}\kel@scriptof{#1}\edef\kel@t{\ifnum\kel@fc>\z@\the\kel@fc:\kel@script\fi}%";
      putl "    \ifx\kel@t\kel@open\else \ifx\kel@open\@empty\else\endgroup\fi";
      putl "      \ifx\kel@t\@empty\else\begingroup\csname kel@f@\number\kel@fc\endcsname\kel@shape\fi";
      putl "      \let\kel@open\kel@t\fi";
      putl "    #2\futurelet\kel@next\kel@afteru}";
      putl "  \def\kel@afteru{\ifx\kel@next\kelu\else\ifx\kel@next\kels\else";
      putl "    \ifx\kel@open\@empty\else\endgroup\fi\fi\fi}";
      putl "  \def\kels#1#2#3{\kelu{#1}{#3}}\def\kelw#1#2{\kelu{#1}{#2}\penalty\z@}";
      putl "\fi";
      putl "\newcount\kel@n \newcount\kel@s \newcount\kel@k \newcount\kel@lo \newcount\kel@hi";
      putl "\newcount\kel@col \newcount\kel@a \newcount\kel@b \newcount\kel@ma \newcount\kel@mb";
      putl "\newcount\kel@wide \newif\ifkel@any";
      putl "\newdimen\kel@avail \newdimen\kel@used \newdimen\kel@sep \newdimen\kel@cap \newdimen\kel@W";
      putl "\newdimen\kel@extra \newdimen\kel@pw@ \newdimen\kel@left";
      putl "\newcount\kel@mn \newcount\kel@o \newcount\kel@cur";
      putl "\def\kel@w#1{\csname kel@w@\number#1\endcsname}";
      putl "\def\kel@setw#1#2{\expandafter\xdef\csname kel@w@\number#1\endcsname{\the\dimexpr#2\relax}}";
      putl "\def\kel@wd#1{\csname kel@wd@\number#1\endcsname}";
      putl "\def\kel@font#1{\if#1h\bfseries\fi}";
      putl "\def\kel@just#1{\if#1r\raggedleft\else\if#1c\centering\else\raggedright\fi\fi}";
      putl "\def\kel@count#1{\ifx#1\relax\else\if#1|\ifnum\kel@s<\z@ \kel@s=\kel@n\fi";
      putl "  \else\advance\kel@n\@ne\fi\expandafter\kel@count\fi}";
      putl "\def\keltable#1{\par\kel@n=\z@ \kel@s=\m@ne \kel@count#1\relax";
      putl "  \ifnum\kel@s<\z@ \kel@s=\z@\fi \ifnum\kel@s=\kel@n \kel@s=\z@\fi";
      putl "  \@ifnextchar\kellisting{}{\kel@collect}}";
      putl "\let\kelr\relax \let\kelhl\relax \let\kelendtable\relax";
      putl "\long\def\kel@collect#1\kelendtable{\kel@measure{#1}\kel@panels{#1}}";
      putl "\def\kel@span#1#2{\def\kel@t{#1}\ifx\kel@t\@empty\kel@a=\numexpr\kel@col+1\relax";
      putl "  \else\kel@a=#1\relax\fi \def\kel@t{#2}\ifx\kel@t\@empty\kel@b=\kel@a\else\kel@b=#2\relax\fi";
      putl "  \ifnum\kel@b<\kel@a \kel@b=\kel@a\fi \global\kel@col=\kel@b}";
      putl "\long\def\kel@measure#1{\kel@sep=\dimexpr2\tabcolsep+\arrayrulewidth\relax";
      putl "  \kel@avail=\dimexpr\linewidth-\arrayrulewidth\relax \kel@cap=.3\kel@avail";
      putl "  \kel@k=\z@ \loop\ifnum\kel@k<\kel@n \advance\kel@k\@ne \kel@setw\kel@k{.5em}%";
      putl "    \expandafter\gdef\csname kel@wd@\number\kel@k\endcsname{0}\repeat";
      putl "  \gdef\kel@spans{}\setbox\z@\vbox{\global\kel@col=\z@ \def\kelr{\global\kel@col=\z@}";
      putl "    \let\kelhl\relax \let\kelc\kel@measurecell #1}\kel@spans}";
      putl "\long\def\kel@measurecell#1#2#3#4#5{\kel@span{#1}{#2}%";
      putl "  \setbox\tw@\hbox{\kel@font#3\begin{tabular}{@{}l@{}}#5\end{tabular}}\kel@W=\wd\tw@";
      putl "  \ifnum\kel@a=\kel@b";
      putl "    \ifdim\kel@W>\kel@cap \expandafter\gdef\csname kel@wd@\number\kel@a\endcsname{1}%";
      putl "      \kel@W=\kel@cap \fi";
      putl "    \ifdim\kel@W>\kel@w\kel@a\relax\kel@setw\kel@a\kel@W\fi";
      putl "  \else\xdef\kel@spans{\unexpanded\expandafter{\kel@spans}\noexpand\kel@fit{\the\kel@a}{\the\kel@b}{\the\kel@W}}\fi}";
      putl "% A spanning text wider than its columns and the gaps between them widens them evenly, up";
      putl "% to half the line; a longer one wraps.";
      putl "\def\kel@fit#1#2#3{\kel@W=#3\relax \ifdim\kel@W>.5\kel@avail \kel@W=.5\kel@avail\fi";
      putl "  \kel@extra=\dimexpr\kel@sep*(#2-#1)\relax \kel@k=\numexpr#1-1\relax";
      putl "  \loop\ifnum\kel@k<#2 \advance\kel@k\@ne \advance\kel@extra\kel@w\kel@k\relax\repeat";
      putl "  \ifdim\kel@W>\kel@extra \kel@extra=\dimexpr(\kel@W-\kel@extra)/(#2-#1+1)+\p@\relax";
      putl "    \kel@k=\numexpr#1-1\relax";
      putl "    \loop\ifnum\kel@k<#2 \advance\kel@k\@ne \kel@setw\kel@k{\kel@w\kel@k+\kel@extra}\repeat\fi}";
      putl "% Panels: the stub columns, then as many further columns as the line holds, at least one.";
      putl "\long\def\kel@panels#1{\kel@used=\z@ \kel@k=\z@";
      putl "  \loop\ifnum\kel@k<\kel@s \advance\kel@k\@ne";
      putl "    \advance\kel@used\dimexpr\kel@w\kel@k+\kel@sep\relax\repeat";
      putl "  \ifdim\kel@used>.5\kel@avail \kel@shrinkstubs\fi";
      putl "  \kel@lo=\numexpr\kel@s+1\relax \kel@nextpanel{#1}}";
      putl "% Stub columns wider than half the line together are narrowed in proportion to half of it,";
      putl "% their texts wrapping, so that every panel keeps them.";
      putl "\def\kel@shrinkstubs{\kel@W=\dimexpr\kel@used-\kel@s\kel@sep\relax";
      putl "  \kel@extra=\dimexpr.5\kel@avail-\kel@s\kel@sep\relax";
      putl "  \ifdim\kel@extra<\kel@s\p@ \kel@extra=\kel@s\p@\fi";
      putl "  \kel@used=\z@ \kel@k=\z@ \loop\ifnum\kel@k<\kel@s \advance\kel@k\@ne";
      putl "    \kel@setw\kel@k{\kel@w\kel@k*\number\kel@extra/\number\kel@W}%";
      putl "    \advance\kel@used\dimexpr\kel@w\kel@k+\kel@sep\relax\repeat}";
      putl "\long\def\kel@nextpanel#1{\ifnum\kel@lo>\kel@n \expandafter\@gobble\else\expandafter\@firstofone";
      putl "  \fi{\kel@onepanel{#1}\kel@nextpanel{#1}}}";
      putl "\long\def\kel@onepanel#1{\kel@hi=\kel@lo \kel@W=\dimexpr\kel@used+\kel@w\kel@lo+\kel@sep\relax";
      putl "  \kel@wide=\kel@wd\kel@lo\relax \kel@grow \kel@panel{#1}\kel@lo=\numexpr\kel@hi+1\relax}";
      putl "\def\kel@grow{\ifnum\kel@hi<\kel@n";
      putl "  \ifdim\dimexpr\kel@W+\kel@w{\numexpr\kel@hi+1}+\kel@sep\relax>\kel@avail\else";
      putl "    \advance\kel@hi\@ne \advance\kel@W\dimexpr\kel@w\kel@hi+\kel@sep\relax";
      putl "    \advance\kel@wide\kel@wd\kel@hi\relax";
      putl "    \expandafter\expandafter\expandafter\kel@grow\fi\fi}";
      putl "% The panel's column k, and its width with a share of what the line leaves over when it";
      putl "% holds wrapping texts.";
      putl "\def\kel@orig#1{\ifnum#1>\kel@s \numexpr#1-\kel@s-1+\kel@lo\relax\else#1\fi}";
      putl "\def\kel@pw#1{\csname kel@pw@\number#1\endcsname}";
      putl "\long\def\kel@panel#1{\kel@extra=\z@";
      putl "  \ifnum\kel@wide>\z@ \kel@extra=\dimexpr(\kel@avail-\kel@W)/\kel@wide\relax\fi";
      putl "  \kel@mn=\numexpr\kel@s+\kel@hi-\kel@lo+1\relax";
      putl "  \gdef\kel@spec{|}\kel@k=\z@ \kel@setpw";
      putl "  \ifnum\kel@wide=\z@ \global\kel@left=\dimexpr\kel@avail-\kel@W\relax";
      putl "    \setbox\z@\vbox{\global\kel@col=\z@ \def\kelr{\global\kel@col=\z@}\let\kelhl\relax";
      putl "      \let\kelc\kel@spread #1}\kel@mkspec\fi";
      putl "  \gdef\kel@rows{}\gdef\kel@row{}\global\kel@col=\z@ \global\kel@cur=\@ne \global\kel@anyfalse";
      putl "  \setbox\z@\vbox{\let\kelc\kel@cell \let\kelr\kel@endrow \let\kelhl\kel@hline #1}%";
      putl "  \edef\kel@t{\noexpand\begin{longtable}{\kel@spec}}\kel@t\hline\kel@rows\end{longtable}}";
      putl "\def\kel@setpw{\ifnum\kel@k<\kel@mn \advance\kel@k\@ne";
      putl "  \kel@o=\kel@orig\kel@k";
      putl "  \ifnum\kel@wd\kel@o=\@ne \kel@pw@=\dimexpr\kel@w\kel@o+\kel@extra\relax";
      putl "  \else\kel@pw@=\kel@w\kel@o\relax\fi";
      putl "  \expandafter\xdef\csname kel@pw@\number\kel@k\endcsname{\the\kel@pw@}%";
      putl "  \xdef\kel@spec{\kel@spec p{\the\kel@pw@}|}\expandafter\kel@setpw\fi}";
      putl "% A panel without wrapping texts gives what it leaves of the line to the columns under";
      putl "% spanning texts that the panel cut narrower than their texts.";
      putl "\long\def\kel@spread#1#2#3#4#5{\kel@span{#1}{#2}\kel@map";
      putl "  \ifnum\kel@a<\kel@b \ifnum\kel@ma>\kel@mb\else \ifdim\kel@left>\z@";
      putl "    \setbox\tw@\hbox{\kel@font#3\begin{tabular}{@{}l@{}}#5\end{tabular}}%";
      putl "    \kel@W=\dimexpr\kel@sep*(\kel@mb-\kel@ma)\relax \kel@k=\numexpr\kel@ma-1\relax";
      putl "    \loop\ifnum\kel@k<\kel@mb \advance\kel@k\@ne \advance\kel@W\kel@pw\kel@k\relax\repeat";
      putl "    \kel@W=\dimexpr\wd\tw@-\kel@W+\p@\relax \ifdim\kel@W>\kel@left \kel@W=\kel@left\fi";
      putl "    \ifdim\kel@W>\p@ \global\advance\kel@left-\kel@W";
      putl "      \kel@W=\dimexpr\kel@W/(\kel@mb-\kel@ma+1)\relax \kel@k=\numexpr\kel@ma-1\relax";
      putl "      \loop\ifnum\kel@k<\kel@mb \advance\kel@k\@ne \expandafter\xdef";
      putl "        \csname kel@pw@\number\kel@k\endcsname{\the\dimexpr\kel@pw\kel@k+\kel@W\relax}\repeat";
      putl "  \fi\fi\fi\fi}";
      putl "\def\kel@mkspec{\gdef\kel@spec{|}\kel@k=\z@ \loop\ifnum\kel@k<\kel@mn \advance\kel@k\@ne";
      putl "  \xdef\kel@spec{\kel@spec p{\kel@pw\kel@k}|}\repeat}";
      putl "\def\kel@map{%";
      putl "  \ifnum\kel@a>\kel@s \ifnum\kel@a>\kel@lo \ifnum\kel@a>\kel@hi \kel@ma=\@M";
      putl "    \else\kel@ma=\numexpr\kel@s+\kel@a-\kel@lo+1\relax\fi";
      putl "    \else\ifnum\kel@b<\kel@lo \kel@ma=\@M\else\kel@ma=\numexpr\kel@s+1\relax\fi\fi";
      putl "  \else\kel@ma=\kel@a\fi";
      putl "  \ifnum\kel@b>\kel@s \ifnum\kel@b<\kel@lo \kel@mb=\kel@s";
      putl "    \else\ifnum\kel@b>\kel@hi \kel@mb=\kel@mn\else\kel@mb=\numexpr\kel@s+\kel@b-\kel@lo+1\relax\fi\fi";
      putl "  \else\kel@mb=\kel@b\fi}";
      putl "\long\def\kel@cell#1#2#3#4#5{\kel@span{#1}{#2}\kel@map";
      putl "  \ifnum\kel@ma>\kel@mb\else";
      putl "    \kel@W=\dimexpr\kel@sep*(\kel@mb-\kel@ma)\relax \kel@k=\kel@ma";
      putl "    \loop \advance\kel@W\kel@pw\kel@k\relax \ifnum\kel@k<\kel@mb \advance\kel@k\@ne\repeat";
      putl "    \def\kel@t{}\kel@k=\kel@cur \loop\ifnum\kel@k<\kel@ma \edef\kel@t{\kel@t&}\advance\kel@k\@ne\repeat";
      putl "    \setbox\tw@\hbox{\kel@font#3\begin{tabular}{@{}l@{}}#5\end{tabular}}%";
      putl "    \ifdim\wd\tw@>\kel@W \def\kel@bk{\kel@brk}\else\let\kel@bk\@empty\fi";
      putl "    \xdef\kel@row{\unexpanded\expandafter{\kel@row}\kel@t";
      putl "      \noexpand\multicolumn{\the\numexpr\kel@mb-\kel@ma+1}{\ifnum\kel@ma=\@ne|\fi l|}%";
      putl "      {\noexpand\parbox[t]{\the\kel@W}{\unexpanded{\kel@font#3\kel@just#4\strut}%";
      putl "        \unexpanded\expandafter{\kel@bk{#5}}\noexpand\strut}}}%";
      putl "    \global\kel@cur=\kel@mb \global\kel@anytrue\fi}";
      putl "\def\kel@endrow{\ifkel@any \def\kel@t{}\kel@k=\kel@cur";
      putl "    \loop\ifnum\kel@k<\kel@mn \edef\kel@t{\kel@t&}\advance\kel@k\@ne\repeat";
      putl "    \xdef\kel@rows{\unexpanded\expandafter{\kel@rows}\unexpanded\expandafter{\kel@row}%";
      putl "      \kel@t\noexpand\\}\fi";
      putl "  \gdef\kel@row{}\global\kel@col=\z@ \global\kel@cur=\@ne \global\kel@anyfalse}";
      putl "\def\kel@hline{\xdef\kel@rows{\unexpanded\expandafter{\kel@rows}\noexpand\hline}}";
      putl "% A text that does not fit its cell may break after any character (its blanks preferred):";
      putl "% \kel@brk copies it a token at a time into \kel@out, a penalty before each letter, digit";
      putl "% or mark (so that a blank after one stays a break of its own), and sets the copy.";
      putl "% Commands, groups and the bytes of a UTF-8 character stay whole.";
      putl "\long\def\kel@brk#1{\def\kel@out{}\kel@brkloop#1\kel@brkstop\kel@out}";
      putl "\def\kel@brkstop{\kel@brkstop}";
      putl "\def\kel@brkpen{\penalty50\relax}";
      putl "\long\def\kel@brkadd#1{\edef\kel@out{\unexpanded\expandafter{\kel@out}\unexpanded{#1}}}";
      putl "\def\kel@brkloop{\futurelet\kel@x\kel@brkstep}";
      putl "\def\kel@brkstep{\ifx\kel@x\kel@brkstop \let\kel@next\@gobble";
      putl "  \else\ifx\kel@x\@sptoken \let\kel@next\kel@brkspace";
      putl "  \else\ifx\kel@x\bgroup \let\kel@next\kel@brkgroup";
      putl "  \else\let\kel@next\kel@brktok\fi\fi\fi \kel@next}";
      putl "\def\kel@brkspace{\kel@brkadd{ }\afterassignment\kel@brkloop\let\kel@x= }";
      putl "\long\def\kel@brkgroup#1{\kel@brkadd{{#1}}\kel@brkloop}";
      putl "\long\def\kel@brktok#1{\ifcat\noexpand#1\relax \kel@brkadd{#1}%";
      putl "  \else\ifcat\noexpand#1\noexpand~\kel@brkadd{#1}%";
      putl "  \else\ifnum`#1>127 \kel@brkadd{#1}\else\kel@brkadd{\kel@brkpen#1}\fi\fi\fi\kel@brkloop}";
      putl "% A listing reads its lines one at a time up to the } that ends it; a line wider than the";
      putl "% page breaks between characters as a cell's text does.";
      putl "\begingroup\catcode`\^^M=\active\catcode`\ =\active%";
      putl "\gdef\kellisting{\par\bgroup\ttfamily\parindent=0pt\parskip=0pt\raggedright\catcode`\^^M=\active\catcode`\ =\active\def {\leavevmode\space}\kel@nextline}%";
      putl "\gdef\kel@line#1^^M{\setbox\tw@\hbox{#1}\ifdim\wd\tw@>\linewidth\kel@brk{#1}\else#1\fi\leavevmode\par\kel@nextline}%";
      putl "\endgroup%";
      putl "\def\kel@nextline{\futurelet\kel@x\kel@linestep}";
      putl "\def\kel@linestep{\ifx\kel@x\egroup\else\expandafter\kel@line\fi}";
      putl "\makeatother";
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
      put "\leavevmode\\{}";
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
      finish:
         putl "\kelhl";
         putl "\kelendtable";
   end;

   define event colspecs;
      start:
         put "\keltable{";
      finish:
         putl "}";
   end;

   define event colspec_entry;
      put "c";
   end;

   define event colgroup;
      finish:
         put "|";
   end;

   define event table_head;
      finish:
         putl "\kelhl";
   end;

   define event row;
      start:
         putl "\kelhl" / if cmp(section, "foot");
      finish:
         putl "\kelr";
   end;

   /* A data cell without a value is a listing's: its lines follow as they stand. */
   define event data;
      start:
         putl "\kellisting%" / if !exists(value);
         break / if !exists(value);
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

   /* A header cell without a value (a gap of the header grid, a blank header) is an empty
      cell. */
   define event cell;
      put "\kelc{" colstart "}" / if exists(colstart);
      put "\kelc{}" / if !exists(colstart);
      put "{" colend "}" / if exists(colend);
      put "{}" / if !exists(colend);
      put "{h}" / if cmp(event_name, "header");
      put "{d}" / if !cmp(event_name, "header");
      put "{" just "}" / if exists(just);
      put "{l}" / if !exists(just);
      put "{";
      put value;
   end;

   /* A report page's heading and continuation captions: paragraphs of their own. */
   define event caption;
      start:
         put "\par\noindent ";
         put text;
      finish:
         putl "\par";
   end;
end;
