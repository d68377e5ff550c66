# The printed page cycle: PDF, PS through ps2pdf and PCL through the tests' decoder read back
# page by page (titles, footnotes, numbers; a row taller than a page; line ends and tabs;
# panels that repeat the first column; row headings carried to the next page).
kel_tagset_consumer(consumer_page_flow check_page_flow.py)
