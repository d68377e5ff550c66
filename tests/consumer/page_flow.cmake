# The printed page cycle: PDF, PS through ps2pdf and PCL through the tests' decoder read back
# page by page (titles, footnotes, numbers; a row taller than a page; line ends and tabs;
# panels that repeat the first column; row headings carried to the next page).
kel_tagset_consumer(consumer_page_flow check_page_flow.py)
# An object's title on the page where its table's first rows are, straight above its head:
# tables starting a page, following another, moving on, in panels, in by-groups, tall rows.
kel_tagset_consumer(consumer_table_titles check_table_titles.py)
# The date and page number on one line at the top of every printed page, with system titles
# and without any.
kel_tagset_consumer(consumer_page_texts check_page_texts.py)
# Long tables that go onto their pages in batches, ending anywhere in a batch's pages: the
# rows read back once each, in order, from PDF, PS and PCL.
kel_tagset_consumer(consumer_long_tables check_long_tables.py)
