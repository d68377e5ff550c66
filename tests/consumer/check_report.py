#!/usr/bin/env python3
"""A cross-tabulation report read back from every shipped tagset: kelhost runs the sample job,
whose report shows Sum of Sales by Product and Quarter on pages by Region and Year, and each
output's own reader finds every page heading and every data cell's text where it belongs.
xmllint parses the HTML, the XML and the WML, Chromium loads the HTML without console errors,
Python's csv module reads the CSV, pdflatex compiles the LaTeX, which pdftotext reads, and the
printer destinations' pages are read by ghostscript (PostScript) and pdftotext (PDF).

argv: kelhost, output directory, job."""
import csv
import json
import os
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


def check_printed_output(path, pages, what):
    """Each page heading on a page of its own, the data cells in their order under it."""
    if what == "PostScript":
        r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                            "-sOutputFile=-", path], capture_output=True, text=True, errors="replace")
    else:
        r = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                           errors="replace")
    if r.returncode != 0:
        fail("%s: the reader failed (%d): %s" % (what, r.returncode, r.stderr.strip()))
        return
    # Cells stand side by side: the texts are looked for without their blanks.
    flat = "".join(r.stdout.split())
    at = 0
    for heading, values in pages:
        found = flat.find("".join(heading.split()), at)
        if found < 0:
            fail("%s: %r is missing or out of order" % (what, heading))
            return
        at = found + len("".join(heading.split()))
        for value in values:
            found = flat.find(value, at)
            if found < 0:
                fail("%s: %r under %r is missing or out of order" % (what, value, heading))
                return
            at = found + len(value)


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
    check_printed_output(files["PS"], pages, "PostScript")
    check_printed_output(files["PDF"], pages, "PDF")
    r = subprocess.run(["xmllint", "--noout", files["tagsets.wml"]], capture_output=True, text=True)
    if r.returncode != 0:
        fail("xmllint %s: %s" % (files["tagsets.wml"], r.stderr.strip()))


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
