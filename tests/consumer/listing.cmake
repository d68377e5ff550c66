# A line-printer listing read back from PDF, PS through ps2pdf and PCL through the tests'
# decoder: every line at its font's pitch, those with characters beyond the code page too.
kel_tagset_consumer(consumer_listing_pitch check_listing_pitch.py)
