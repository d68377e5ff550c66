# LaTeX: the shipped tagsets.latex compiled by pdflatex and read back with pdftotext.
kel_tagset_consumer(consumer_latex check_latex.py
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_job.json
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_report.tex
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_contents.tex)

# Jobs of the shapes that lost text (a 40-column table, a 2,000-character cell, wide numbers,
# a long listing) and of characters the base fonts lack, read back from every page.
kel_tagset_consumer(consumer_latex_reach check_latex_reach.py)

# A wide table whose ID columns take more than half the line keeps them, narrowed and
# wrapping, in every panel; a cell of two paragraphs compiles.
kel_tagset_consumer(consumer_latex_stubs check_latex_stubs.py)

# Clinical layouts: a three-level spanning header (in both stacking orders, and with blank stub
# headers), a tree of 150-character lines and stub groups under spanning headers, each
# compiled and read back whole and inside the page.
kel_tagset_consumer(consumer_latex_layouts check_latex_layouts.py)

# One job of every script a clinical table may hold (symbols, Greek, Cyrillic, combining marks,
# CJK, an Arabic label) and listing lines wider than the page, compiled by pdflatex, lualatex and
# xelatex and read back: the Unicode engines print every character, pdflatex the codes, and
# each listing line wraps on the page.
kel_tagset_consumer(consumer_latex_engines check_latex_engines.py)
set_tests_properties(consumer_latex_engines PROPERTIES TIMEOUT 900)
