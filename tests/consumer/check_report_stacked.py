#!/usr/bin/env python3
"""A report with nested row classes (Region, then Product) whose job asks for stacked rows:
each class heading stands on a row of its own above the values it heads. HTML is read with
Python's HTML parser (and xmllint), RTF through its table cells, PostScript by ghostscript
(txtwrite, and pdfwrite for word boxes) and PDF by pdftotext. A second run whose rows hold no
class keeps the usual row headings in print: its printed text is that of the same job
without stacking.

argv: kelhost, output directory, job."""
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(kelhost, job, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    path = os.path.join(out_dir, "job.json")
    with open(path, "w") as f:
        json.dump(job, f)
    r = subprocess.run([kelhost, path, "-o", out_dir], capture_output=True, text=True)
    if r.returncode != 0:
        fail("kelhost exited with %d: %s" % (r.returncode, r.stderr))
        return None
    return {d["name"]: os.path.join(out_dir, d["file"]) for d in job["destinations"]}


class Rows(html.parser.HTMLParser):
    """The texts of the cells of every table row, in order."""

    def __init__(self):
        super().__init__()
        self.rows, self.text, self.in_cell = [], "", False

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.in_cell, self.text = True, ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.in_cell:
            self.rows[-1].append(self.text.strip())
            self.in_cell = False

    def handle_data(self, data):
        if self.in_cell:
            self.text += data


def check_html(path):
    r = subprocess.run(["xmllint", "--html", "--noout", path], capture_output=True, text=True)
    if r.returncode != 0:
        fail("xmllint --html %s: %s" % (path, r.stderr.strip()))
    rows = Rows()
    with open(path) as f:
        rows.feed(f.read())
    body = [[t for t in row if t] for row in rows.rows if row]
    # The class headings share one row, with the first data row's values spanning it and the
    # row of its own headings; the other rows follow as they would unstacked.
    want = [["Region", "Product", "11.00", "12.00"], ["East", "Apples"], ["Pears", "21.00", "22.00"],
            ["West", "Apples", "31.00", "32.00"], ["Pears", "41.00", "42.00"]]
    if body[-len(want):] != want:
        fail("HTML rows read %r" % body)


def check_rtf(path):
    with open(path, errors="replace") as f:
        text = f.read()
    cells = [re.sub(r"\\[a-z]+-?\d* ?|[{}]", "", c).split("\n")[-1].strip()
             for c in re.findall(r"((?:[^\\]|\\[^c]|\\c(?!ell))*)\\cell", text)]
    cells = [c for c in cells if c]
    want = ["Region", "Product", "11.00", "12.00", "East", "Apples", "Pears", "21.00", "22.00",
            "West", "Apples", "31.00", "32.00", "Pears", "41.00", "42.00"]
    at = 0
    for w in want:
        try:
            at = cells.index(w, at) + 1
        except ValueError:
            fail("RTF: cell %r missing or out of order in %r" % (w, cells))
            return


def words_of(pdf):
    r = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True)
    if r.returncode != 0:
        fail("pdftotext -bbox %s: %s" % (pdf, r.stderr.strip()))
        return []
    return [(html.unescape(t), float(x0), float(y0), float(x1), float(y1))
            for x0, y0, x1, y1, t in re.findall(
                r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>',
                r.stdout)]


def box(words, text):
    """The box of text: a word of its own or its share of a longer word that holds it (cells
    that touch read as one word)."""
    for w in words:
        at = w[0].find(text)
        if at >= 0:
            step = (w[3] - w[1]) / len(w[0])
            return (text, w[1] + at * step, w[2], w[1] + (at + len(text)) * step, w[4])
    return None


def printed_text(path, what, work):
    """The text and the word boxes of a printed file."""
    pdf = path
    if what == "PostScript":
        r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                            "-sOutputFile=-", path], capture_output=True, text=True, errors="replace")
        text = r.stdout
        pdf = os.path.join(work, "ps.pdf")
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                        "-sOutputFile=" + pdf, path], capture_output=True)
    else:
        text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True,
                              text=True).stdout
    return text, words_of(pdf)


def check_printed(path, what):
    work = tempfile.mkdtemp(prefix="kel_stacked_")
    try:
        text, words = printed_text(path, what, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    flat = "".join(text.split())
    want = ["RegionProduct", "EastApples11.0012.00", "Pears21.0022.00", "WestApples31.0032.00",
            "Pears41.0042.00"]
    # ghostscript's txtwrite joins rows whose tops are near; the order is the boxes' below.
    for piece in want:
        if piece not in flat:
            fail("%s: the text has no %r: %r" % (what, piece, flat))
    # The rows, by the word boxes: words of one row share their bottom (a word of digits only
    # may start a little lower than one with capitals or ascenders).
    rows = {}
    for w in words:
        rows.setdefault(round(w[4]), []).append(w)
    lines = ["".join(w[0] for w in sorted(rows[top], key=lambda w: w[1])) for top in sorted(rows)]
    at = next((i for i, l in enumerate(lines) if l == want[0]), None)
    if at is None or lines[at:at + len(want)] != want:
        fail("%s: the stacked rows read %r" % (what, lines))
        return
    boxes = {name: box(words, name) for name in ("Region", "Product", "East", "West")}
    if None in boxes.values():
        fail("%s: no boxes for %r" % (what, [n for n, b in boxes.items() if b is None]))
        return
    region, product, east, west = (boxes[n] for n in ("Region", "Product", "East", "West"))
    if not (region[4] <= east[2] + 0.5 and east[4] <= west[2] + 0.5):
        fail("%s: Region, East and West are not one under the other" % what)
    # Headings and values take the header style's centring: the class heading's middle is
    # that of each of its values, whatever their widths.
    def middle(b):
        return (b[1] + b[3]) / 2

    if abs(middle(region) - middle(east)) > 1 or abs(middle(region) - middle(west)) > 1:
        fail("%s: Region centred at x %.1f does not head its values centred at %.1f and %.1f"
             % (what, middle(region), middle(east), middle(west)))
    if abs(product[2] - region[2]) > 0.5 or product[1] < region[3] - 0.5:
        fail("%s: Product does not stand beside Region on their row" % what)


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    with open(job_path) as f:
        job = json.load(f)
    files = run(kelhost, job, os.path.join(out_dir, "stacked"))
    if not files:
        return
    check_html(files["HTML"])
    check_rtf(files["RTF"])
    check_printed(files["PS"], "PostScript")
    check_printed(files["PDF"], "PDF")
    # Rows without a class, enough of them for two pages: nothing to stack, and the printer
    # keeps the usual row headings (its own layout would keep the first row with the column
    # headings and repeat it on the second page).
    report = job["procedures"][0]["output"][0]
    names = ["A%02d" % i for i in range(1, 91)]
    report["statistics"] = [{"name": n, "format": "8.2"} for n in names]
    report["row"] = [[n] for n in names]
    report["classes"] = [c for c in report["classes"] if c["name"] == "Quarter"]
    report["cells"] = [{"values": {"Quarter": "Q1"}, "statistic": n, "value": i}
                       for i, n in enumerate(names)]
    texts = []
    for stacked in (True, False):
        report["stacked_rows"] = stacked
        files = run(kelhost, job, os.path.join(out_dir, "plain-%s" % stacked))
        if not files:
            return
        with open(files["PS"], "rb") as f:
            texts.append(f.read())
    if texts[0] != texts[1]:
        fail("PostScript: a report whose rows hold no class prints otherwise when stacked")
    if texts[0].count(b"(A01)") != 1 or b"(A90)" not in texts[0]:
        fail("PostScript: the rows A01 to A90 are not each printed once")

if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
