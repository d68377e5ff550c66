# Style values with their meanings in every destination: the justifications decimal and auto
# against the words they stand for, read back by pdftotext and Chromium, and from the RTF and
# HTMLSET bytes.
kel_tagset_consumer(consumer_just_letters check_just_letters.py)
