# LaTeX: the shipped tagsets.latex compiled by pdflatex and read back with pdftotext.
kel_tagset_consumer(consumer_latex check_latex.py
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_job.json
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_report.tex
  ${CMAKE_CURRENT_SOURCE_DIR}/data/latex_contents.tex)
