#!/usr/bin/env python3
"""The justifications decimal and auto of a style file (`"just": "d"`, `"just": "auto"`) run in
every destination with their meanings: decimal as right, auto as the option CENTER has it
(centred while it is on, left when it is off), exactly as the words right, center and left
do. A system title set decimal, a system footnote set auto and a report whose headings and
data cells are set decimal are compared with the same job in a style of those words:
pdftotext finds them at the same places in the PDF, the RTF paragraphs carry the same \\q
letters (\\qr for decimal), HTMLSET the same ALIGN, and Chromium computes the same text-align
for the HTML page's style-sheet classes and report cells.

argv: kelhost, output directory."""
import html
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_html import chromium  # noqa: E402
from kelrun import run_kelhost  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def style(title, footer):
    # A report's cells take their element's justification (a table's take their column's).
    return {"parent": "Styles.Default",
            "SystemTitle": {"parent": "Container", "just": title},
            "SystemFooter": {"parent": "Container", "just": footer},
            "Header": {"just": title}, "RowHeader": {"just": title}, "Data": {"just": title}}


STYLES = {"templates": {"Styles.Letters": style("d", "a"), "Styles.Long": style("decimal", "AUTO"),
                        "Styles.Centred": style("right", "center"),
                        "Styles.Left": style("right", "left")}}

PROBE = """<script>
var seen = {};
['SystemTitle', 'SystemFooter'].forEach(function (c) {
  var e = document.querySelector('.' + c);
  if (e) seen[c] = getComputedStyle(e).textAlign;
});
document.querySelectorAll('th, td').forEach(function (e) {
  var t = e.textContent.trim();
  if (t == 'Apples' || t == '10.50') seen[t] = getComputedStyle(e).textAlign;
});
document.documentElement.setAttribute('data-probe', JSON.stringify(seen));
</script>"""


REPORT = {"kind": "report", "name": "R", "box": "Fruit of the season",
          "classes": [{"name": "Product", "values": ["Apples"]},
                      {"name": "Quarter", "values": [1], "format": "1."}],
          "analysis": [{"name": "Sales"}], "statistics": [{"name": "Sum", "format": "12.2"}],
          "row": [["Product"]], "column": [["Quarter", "Sum"]],
          "cells": [{"values": {"Product": "Apples", "Quarter": 1}, "value": 10.5}]}
WORDS = ("Title", "Foot", "Apples", "10.50")


def run(kelhost, base, name, centre):
    case = base / name
    case.mkdir(parents=True)
    (case / "style.json").write_text(json.dumps(STYLES))
    words = "Centred" if centre else "Left"
    destinations = []
    for style_name in ("Letters", "Long", words):
        for kind, extension in (("PDF", "pdf"), ("RTF", "rtf"), ("HTMLSET", "set.html"),
                                ("HTML", "html")):
            destinations.append({"name": kind, "file": f"{style_name}.{extension}",
                                 "style": style_name})
    job = case / "job.json"
    job.write_text(json.dumps({
        "options": {"GENERIC": True, "CENTER": centre}, "styles": ["style.json"],
        "titles": ["Title"], "footnotes": ["Foot"], "destinations": destinations,
        "procedures": [{"name": "P", "output": [
            {"kind": "table", "name": "T", "columns": [{"header": "A"}], "rows": [["x"]]},
            REPORT]}]}))
    out = case / "out"
    run_kelhost(kelhost, out, job)
    return out, words


def pdf_places(pdf):
    boxes = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True,
                           text=True, check=True).stdout
    return {w: (float(x0), float(x1)) for x0, x1, w in re.findall(
        r'<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">'
        r'(Title|Foot|Apples|10\.50)</word>',
        boxes)}


def rtf_letters(rtf):
    text = rtf.read_text(encoding="latin-1")
    return {w: re.findall(r"\\q([lcr])[^{}]*\{\s*" + re.escape(w), text) for w in WORDS}


def htmlset_aligns(page):
    text = page.read_text(encoding="utf-8")
    return {w: re.findall(r"<TD ALIGN=(\w+)[^>]*>(?:<[^>]*>|\s)*" + re.escape(w), text)
            for w in WORDS}


def chromium_aligns(page):
    text = page.read_text(encoding="utf-8")
    copy = page.with_name("probe_" + page.name)
    end = text.lower().rfind("</body>")
    copy.write_text(text[:end] + PROBE + text[end:], encoding="utf-8")
    dom, console = chromium(str(copy))
    found = re.search(r'data-probe="([^"]*)"', dom or "")
    if not found:
        fail(f"{page.name}: Chromium gave no probe: {console}")
        return {}
    return json.loads(html.unescape(found.group(1)))


def check(out, words, centre, with_chromium):
    footer_word = "center" if centre else "left"
    for letters in ("Letters", "Long"):
        for what, read, ending in (("PDF", pdf_places, "pdf"), ("RTF", rtf_letters, "rtf"),
                                   ("HTMLSET", htmlset_aligns, "set.html")):
            got, want = read(out / f"{letters}.{ending}"), read(out / f"{words}.{ending}")
            if any(not want.get(w) for w in WORDS) or got != want:
                fail(f"{what} with {letters} (CENTER {centre}): {got}, not as right and "
                     f"{footer_word}: {want}")
            if what == "RTF" and any(got.get(w) != ["r"] for w in ("Title", "Apples", "10.50")):
                fail(f"RTF with {letters}: decimal is not \\qr: {got}")
        sheet = (out / f"{letters}.html").read_text(encoding="utf-8")
        got = {}
        for c in ("SystemTitle", "SystemFooter"):
            rule = re.search(r"^\." + c + r" \{([^}]*)\}", sheet, re.M)
            align = re.findall(r"text-align: \w+", rule.group(1)) if rule else None
            got[c] = align
        want = {"SystemTitle": ["text-align: right"], "SystemFooter": ["text-align: " + footer_word]}
        if got != want:
            fail(f"HTML with {letters} (CENTER {centre}): the classes' rules say {got}, not {want}")
    if with_chromium:
        seen = chromium_aligns(out / "Letters.html")
        if seen != {"SystemTitle": "right", "SystemFooter": footer_word, "Apples": "right",
                    "10.50": "right"}:
            fail(f"Chromium computes the HTML classes' text-align as {seen}")


def main():
    kelhost, out_dir = sys.argv[1:3]
    base = pathlib.Path(out_dir)
    shutil.rmtree(base, ignore_errors=True)
    base.mkdir(parents=True)
    for name, centre in (("centred", True), ("left", False)):
        out, words = run(kelhost, base, name, centre)
        check(out, words, centre, centre)


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
