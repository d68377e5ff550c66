# Page setup of the printed destinations: orientation and paper size (PDF, PS and RTF), what a
# colour printer paints, a cell's link in its colour, a graph's title and border on its
# page, and a file that cannot be opened.
foreach(case paper colour links graph unopened)
  kel_tagset_consumer(consumer_page_setup_${case} check_page_setup.py ${case})
endforeach()
