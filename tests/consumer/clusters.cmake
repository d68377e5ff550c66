# Clusters of several glyphs (Devanagari, Arabic with harakat, Latin with combining marks)
# read back whole from PDF and from PS made into PDF by ps2pdf, by pdftotext and by MuPDF; the
# shared mixed-script job too. MuPDF's binding comes with Debian's own interpreter
# (python3-fitz), so that one runs it.
find_program(KEL_MUPDF_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KEL_MUPDF_PYTHON)
  set(KEL_MUPDF_PYTHON ${Python3_EXECUTABLE})
endif()
kel_tagset_consumer(consumer_clusters check_clusters.py ${KEL_MUPDF_PYTHON}
                    ${CMAKE_CURRENT_SOURCE_DIR}/data/clusters_job.json
                    ${PROJECT_SOURCE_DIR}/tests/e2e/jobs/mixed_scripts.json)
