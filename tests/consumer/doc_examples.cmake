# The examples docs/kelhost-jobs.md walks through (a double-byte font of a job's own through
# PDF, ID columns in LaTeX panels), run as the docs say and read back by pdffonts, pdftotext
# and pdflatex.
kel_tagset_consumer(consumer_doc_examples check_doc_examples.py ${CMAKE_SOURCE_DIR})
