#!/usr/bin/env python3
"""A cross-tabulation report read back from every shipped tagset: kelhost runs the sample job,
whose report shows Sum of Sales by Product and Quarter on pages by Region and Year, and each
output's own reader finds every page heading and every data cell's text where it belongs.
xmllint parses the HTML, the XML and the WML, Chromium loads the HTML without console errors,
Python's csv module reads the CSV, pdflatex compiles the LaTeX, which pdftotext reads, and the
printer destinations' pages are read by ghostscript (PostScript) and pdftotext (PDF).

argv: kelhost, output directory, job."""
import csv
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_html  # noqa: E402 (its Chromium and xmllint runs)
import check_latex  # noqa: E402 (its pdflatex and pdftotext runs)

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def expected_pages(job):
    """Per page, in page order: the heading and the data cells' texts row by row."""
    for procedure in job["procedures"]:
        for output in procedure.get("output", []):
            if output.get("kind") != "report":
                continue
            classes = {c["name"]: c for c in output["classes"]}
            pages = {}
            for cell in output["cells"]:
                v = cell["values"]
                key = (classes["Region"]["values"].index(v["Region"]),
                       classes["Year"]["values"].index(v["Year"]))
                heading = "Sum of Sales for Region %s, Year %d" % (v["Region"], v["Year"])
                row = classes["Product"]["values"].index(v["Product"])
                column = classes["Quarter"]["values"].index(v["Quarter"])
                page = pages.setdefault(key, (heading, {}))
                page[1][(row, column)] = "%.2f" % cell["value"]
            return [(heading, [texts[k] for k in sorted(texts)])
                    for _, (heading, texts) in sorted(pages.items())]
    return []


def in_order(found, wanted, what):
    """Every wanted text among found, in the wanted order."""
    at = 0
    for text in wanted:
        try:
            at = found.index(text, at) + 1
        except ValueError:
            fail("%s: %r is missing or out of order" % (what, text))
            return


def check_html_output(path, pages):
    code, said = check_html.xmllint(path)
    if code != 0:
        fail("xmllint --html %s (status %d): %s" % (path, code, said))
    dom, console = check_html.chromium(path)
    for line in console:
        fail("chromium: " + line)
    if dom is None:
        return
    cells = check_html.Elements(("p", "td"))
    cells.feed(dom)
    texts = [element[2].strip() for element in cells.found]
    in_order(texts, [text for heading, values in pages for text in [heading] + values], "HTML")
    captions = [e[2] for e in cells.found if e[0] == "p" and "caption" in e[1].get("class", "")]
    if captions != [heading for heading, _ in pages]:
        fail("HTML captions %r are not the page headings" % captions)


def check_xml_output(path, pages, lint=True):
    if lint:
        r = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
        if r.returncode != 0:
            fail("xmllint %s: %s" % (path, r.stderr.strip()))
            return
    root = ET.parse(path).getroot()
    associations = list(root.iter("association"))
    if len(associations) != len(pages):
        fail("XML: %d associations for %d pages" % (len(associations), len(pages)))
    for association, (heading, values) in zip(associations, pages):
        caption = association.find("caption")
        if caption is None or caption.text != heading:
            fail("XML: the caption of %r reads %r" % (heading, None if caption is None else caption.text))
        body = [cell.text.strip() for row in association.iter("row") if row.get("section") == "body"
                for cell in row.iter("cell") if cell.text and cell.text.strip()[:1].isdigit()]
        if body != values:
            fail("XML: the cells under %r read %r" % (heading, body))


def check_csv_output(path, pages):
    with open(path, newline="") as f:
        records = list(csv.reader(f))
    for heading, values in pages:
        try:
            at = records.index([heading])
        except ValueError:
            fail("CSV: no record holds only %r" % heading)
            continue
        got = [field.strip() for record in records[at + 1:at + 5] for field in record[1:]
               if field.strip()[:1].isdigit()]
        if got != values:
            fail("CSV: the cells after %r read %r" % (heading, got))


def check_latex_output(path, pages):
    work = tempfile.mkdtemp(prefix="kel_report_tex_")
    try:
        pdf = check_latex.compile_tex(path, work)
        lines = check_latex.page_lines(pdf, False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    words = [word for line in lines for word in line.split()]
    joined = " ".join(words)
    for heading, values in pages:
        if heading not in joined:
            fail("LaTeX: pdftotext finds no %r" % heading)
    in_order(words, [value for _, values in pages for value in values], "LaTeX")


def printed_words(path, what, work):
    """Per printed page, its words with their boxes (text, xMin, yMin, xMax, yMax). PostScript
    is read by ghostscript twice: txtwrite for its text, page by page, and pdfwrite for a PDF
    whose word boxes pdftotext gives."""
    pdf = path
    if what == "PostScript":
        pattern = os.path.join(work, "page%d.txt")
        r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                            "-sOutputFile=" + pattern, path], capture_output=True, text=True)
        if r.returncode != 0:
            fail("%s: txtwrite failed (%d): %s" % (what, r.returncode, r.stderr.strip()))
            return None, None
        texts = []
        while os.path.exists(pattern % (len(texts) + 1)):
            with open(pattern % (len(texts) + 1), errors="replace") as f:
                texts.append(f.read())
        pdf = os.path.join(work, "from-ps.pdf")
        r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-sOutputFile=" + pdf, path], capture_output=True, text=True)
        if r.returncode != 0:
            fail("%s: pdfwrite failed (%d): %s" % (what, r.returncode, r.stderr.strip()))
            return None, None
    r = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True,
                       errors="replace")
    if r.returncode != 0:
        fail("%s: pdftotext failed (%d): %s" % (what, r.returncode, r.stderr.strip()))
        return None, None
    boxes = []
    for page in r.stdout.split("<page ")[1:]:
        boxes.append([(html.unescape(t), float(x0), float(y0), float(x1), float(y1))
                      for x0, y0, x1, y1, t in re.findall(
                          r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">'
                          r'([^<]*)</word>', page)])
    if what != "PostScript":
        texts = [" ".join(w[0] for w in words) for words in boxes]
    return texts, boxes


def text_box(words, text):
    """The box of text on a page: a word of its own, or the part of a longer word that holds
    it (cells that touch read as one word), its share of the word's width by its characters."""
    for w in words:
        if w[0] == text:
            return w
    for w in words:
        at = w[0].find(text)
        if at >= 0:
            step = (w[3] - w[1]) / len(w[0])
            return (text, w[1] + at * step, w[2], w[1] + (at + len(text)) * step, w[4])
    return None


def check_printed_output(path, pages, what, job):
    """Each page heading on a printed page of its own, in page order, with its data cells in
    their order on that page; the quarter headings stand over their columns and the product
    headings beside their rows."""
    work = tempfile.mkdtemp(prefix="kel_report_print_")
    try:
        texts, boxes = printed_words(path, what, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if texts is None:
        return
    flat_pages = ["".join(t.split()) for t in texts]
    report = [o for p in job["procedures"] for o in p["output"] if o.get("kind") == "report"][0]
    classes = {c["name"]: c["values"] for c in report["classes"]}
    last = -1
    for heading, values in pages:
        wanted = "".join(heading.split())
        on = [i for i, flat in enumerate(flat_pages) if wanted in flat]
        if len(on) != 1:
            fail("%s: %r is on pages %r, not on one page" % (what, heading, [i + 1 for i in on]))
            continue
        number = on[0]
        if number <= last:
            fail("%s: %r is on page %d, not after the page before" % (what, heading, number + 1))
        last = number
        flat = flat_pages[number]
        at = flat.find(wanted) + len(wanted)
        for value in values:
            found = flat.find(value, at)
            if found < 0:
                fail("%s: %r under %r is missing or out of order on page %d"
                     % (what, value, heading, number + 1))
                break
            at = found + len(value)
        # Geometry: every data cell under its quarter's heading, beside its product's.
        words = boxes[number] if number < len(boxes) else []
        quarters = [text_box(words, q) for q in classes["Quarter"]]
        products = [text_box(words, p) for p in classes["Product"]]
        if None in quarters or None in products:
            fail("%s page %d: the headings %r are not all there" % (what, number + 1,
                 classes["Quarter"] + classes["Product"]))
            continue
        columns = len(quarters)
        for k, value in enumerate(values):
            row, column = divmod(k, columns)
            word = text_box(words, value)
            if word is None:
                fail("%s page %d: no word %r" % (what, number + 1, value))
                continue
            q, p = quarters[column], products[row]
            if not (q[1] < word[3] and word[1] < q[3]) or q[4] > word[2]:
                fail("%s page %d: %r at x %.1f-%.1f is not under %r at x %.1f-%.1f"
                     % (what, number + 1, value, word[1], word[3], q[0], q[1], q[3]))
            if not (p[2] < word[4] and word[2] < p[4]) or p[3] > word[1]:
                fail("%s page %d: %r at y %.1f is not beside %r at y %.1f"
                     % (what, number + 1, value, word[2], p[0], p[2]))


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    shutil.rmtree(out_dir, ignore_errors=True)
    r = subprocess.run([kelhost, job_path, "-o", out_dir], capture_output=True, text=True)
    if r.returncode != 0:
        fail("kelhost exited with %d: %s" % (r.returncode, r.stderr))
        return
    with open(job_path) as f:
        job = json.load(f)
    pages = expected_pages(job)
    if len(pages) != 4 or pages[0][0] != "Sum of Sales for Region East, Year 2001":
        fail("the job's report is not the sample's four pages: %r" % [p[0] for p in pages])
        return
    files = {d["name"]: os.path.join(out_dir, d["file"]) for d in job["destinations"]
             if "file" in d}
    check_html_output(files["HTML"], pages)
    check_xml_output(files["tagsets.xml"], pages)
    check_csv_output(files["CSV"], pages)
    check_latex_output(files["tagsets.latex"], pages)
    check_printed_output(files["PS"], pages, "PostScript", job)
    check_printed_output(files["PDF"], pages, "PDF", job)
    r = subprocess.run(["xmllint", "--noout", files["tagsets.wml"]], capture_output=True, text=True)
    if r.returncode != 0:
        fail("xmllint %s: %s" % (files["tagsets.wml"], r.stderr.strip()))


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
