#!/usr/bin/env python3
"""Script in a job's texts through the HTML destinations (the Htmlcss tagset and the HTMLSET
file set): titles and footnotes (the job's and an object's) that look like markup, a document
title that closes the TITLE element, and a graph whose linked areas try to leave their HREF.
Headless Chromium loads every page and no injected script or handler runs; no element carries
an attribute the destinations do not write; each AREA of the image map has its HREF and the
coordinates of its shape. With the option MARKUP_TITLES the author's markup in a title
passes. The HTMLSET pages file names its pages "Page&nbsp;N", and its contents entries are
links into the body frame.

argv: kelhost, output directory."""
import html.parser
import json
import os
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_html import chromium  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def mark(where):
    """A handler that leaves its trace in the DOM Chromium dumps."""
    return f"document.documentElement.setAttribute('data-injected','{where}')"


SYSTEM_TITLE = f"<img src=x onerror=\"{mark('system-title')}\">"
OBJECT_TITLE = f"<script>{mark('object-title')}</script>"
OBJECT_FOOTNOTE = f" <img src=x onerror=\"{mark('object-footnote')}\"> "
DOCUMENT_TITLE = f"</TITLE><script>{mark('document-title')}</script>"
AREA_BREAKOUT = f"x.html\" onmouseover=\"{mark('area')}\" data-injected=\"area"
USER_TEXT = "Prepared for <Finance> & Co"


def job(markup_titles):
    table = {"kind": "table", "name": "T", "titles": [OBJECT_TITLE, "<b>Bold title</b>"],
             "footnotes": [OBJECT_FOOTNOTE], "columns": [{"header": "A"}], "rows": [["x"]]}
    graph = {"kind": "graph", "name": "G", "width": 4, "height": 3, "elements": [
        {"shape": "rectangle", "colour": 1, "fill": True, "points": [10, 10, 40, 60]},
        {"shape": "linked_area", "points": [10, 10, 40, 60], "link": AREA_BREAKOUT},
        {"shape": "linked_area", "points": [50, 20, 90, 20, 70, 80], "link": "poly.html#a&b"}],
        "colours": [[0, 0, 0], [200, 0, 0]]}
    j = {"titles": [SYSTEM_TITLE],
         "destinations": [
             {"name": "HTML", "file": "page.html", "text": USER_TEXT},
             {"name": "HTMLSET", "file": "body.html", "contents": "contents.html",
              "pages": "pages.html", "frame": "frame.html", "title": DOCUMENT_TITLE,
              "text": USER_TEXT}],
         "procedures": [{"name": "PRINT", "output": [table]},
                        {"name": "GPLOT", "output": [graph]}]}
    if markup_titles:
        j["options"] = {"MARKUP_TITLES": True}
    return j


class Elements(html.parser.HTMLParser):
    """Every start tag of a page, with its attributes, and the page's text."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []
        self.text = ""

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_data(self, data):
        self.text += data


def elements(text):
    parser = Elements()
    parser.feed(text)
    return parser.tags


def run(kelhost, out, markup_titles):
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        if old.is_file():
            old.unlink()
    job_file = out.parent / (out.name + "_job.json")
    job_file.write_text(json.dumps(job(markup_titles)))
    result = subprocess.run([kelhost, str(job_file), "-o", str(out)], capture_output=True,
                            text=True)
    if result.returncode != 0:
        fail(f"kelhost failed ({result.returncode}):\n{result.stdout}{result.stderr}")
        return False
    return True


def check_escaped(out):
    pages = ["page.html", "body.html", "contents.html", "pages.html", "frame.html"]
    for name in pages:
        text = (out / name).read_text(encoding="utf-8", errors="replace")
        # The body's own load handlers are the destination's; any other is injected.
        injected = sorted({f"{tag} {n}" for tag, a in elements(text) for n in a
                           if (n.startswith("on") or n == "data-injected")
                           and not (tag == "body" and n in ("onload", "onunload"))})
        if injected:
            fail(f"{name} has injected attributes {injected}")
        if re.search(r"<script>document", text, re.I):
            fail(f"{name} holds the job's <script> as markup")
        dom, console = chromium(str(out / name))
        if dom is None:
            fail(f"{name}: " + "; ".join(console))
        # A handler that ran set the attribute; the escaped texts only mention it.
        elif re.search(r"\sdata-injected=\"", dom):
            fail(f"script from the job ran in Chromium in {name}:\n{dom[:2000]}")
    # The texts are shown as the characters they are.
    for name in ("page.html", "body.html"):
        text = (out / name).read_text(encoding="utf-8")
        parser = Elements()
        parser.feed(text)
        if USER_TEXT not in parser.text:
            fail(f"{name} does not show the destination's user text {USER_TEXT!r}")
        if "&lt;script&gt;" not in text and "&lt;script>" not in text:
            fail(f"{name} does not show the object title's <script> as text")
        if "&lt;b&gt;Bold title" not in text and "&lt;b>Bold title" not in text:
            fail(f"{name} does not show the title <b>Bold title</b> as text without MARKUP_TITLES")
    text = (out / "pages.html").read_text(encoding="utf-8")
    if "<TITLE>&lt;/TITLE>&lt;script>" not in text:
        fail("pages.html does not escape the document title in its TITLE")


def check_map(out):
    tags = elements((out / "body.html").read_text(encoding="utf-8"))
    areas = [a for tag, a in tags if tag == "area"]
    if len(areas) != 2:
        fail(f"body.html has {len(areas)} AREA elements, not the graph's 2 linked areas")
        return
    by_shape = {a.get("shape", "").strip().lower(): a for a in areas}
    rect, poly = by_shape.get("rect"), by_shape.get("poly")
    if not rect or not poly:
        fail(f"the AREA shapes are {sorted(by_shape)}, not rect and poly")
        return
    if rect.get("href") != AREA_BREAKOUT:
        fail(f"the rectangle's HREF is {rect.get('href')!r}, not the job's link whole")
    if poly.get("href") != "poly.html#a&b":
        fail(f"the polygon's HREF is {poly.get('href')!r}")
    # The graph's points (percent, y upwards) on its picture of 4 x 3 inches at 96 pixels to
    # the inch, y from the top.
    def pixels(points):
        return [round(v / 100 * 384) if i % 2 == 0 else round((100 - v) / 100 * 288)
                for i, v in enumerate(points)]
    expected = {"rect": pixels([10, 10, 40, 60]), "poly": pixels([50, 20, 90, 20, 70, 80])}
    for shape, area in (("rect", rect), ("poly", poly)):
        coords = [int(v) for v in re.findall(r"-?\d+", area.get("coords", ""))]
        want = expected[shape]
        if len(coords) != len(want) or any(abs(a - b) > 1 for a, b in zip(coords, want)):
            fail(f"the {shape} AREA has COORDS {coords}, not about {want}")


def check_file_set(out):
    pages = (out / "pages.html").read_text(encoding="utf-8")
    entries = [(href, text) for href, text in
               re.findall(r"<A HREF=\"([^\"]*)\" TARGET=\"body\">([^<]*)</a>", pages)
               if text.startswith("Page")]
    if len(entries) != 2 or any(text != "Page&nbsp;%d" % (i + 1)
                                for i, (_, text) in enumerate(entries)):
        fail(f"the pages entries are {entries}, not Page&nbsp;1 ... linking into the body frame")
    contents = (out / "contents.html").read_text(encoding="utf-8")
    links = re.findall(r"<A HREF=\"(body\.html#[^\"]*)\" TARGET=\"body\">", contents)
    if len(links) < 2:
        fail("the contents file has no links into the body frame:\n" + contents[-1500:])
    anchors = set(re.findall(r"<A NAME=\"([^\"]+)\"", (out / "body.html").read_text(
        encoding="utf-8")))
    for link in links:
        if link.split("#", 1)[1] not in anchors:
            fail(f"the contents link {link} finds no anchor in body.html")


def check_markup_asked(out):
    for name in ("page.html", "body.html"):
        text = (out / name).read_text(encoding="utf-8")
        if "<b>Bold title</b>" not in text:
            fail(f"{name}: the title the job asks to be markup is not written as markup")
        # Asking for markup does not make the job's other texts markup, nor script run
        # where the markup holds none.
        if "&lt;b&gt;Bold" in text:
            fail(f"{name}: the markup title was escaped with MARKUP_TITLES on")


def main():
    kelhost, out_dir = sys.argv[1:3]
    base = pathlib.Path(out_dir)
    plain = base / "plain"
    if run(kelhost, plain, False):
        check_escaped(plain)
        check_map(plain)
        check_file_set(plain)
    asked = base / "markup"
    if run(kelhost, asked, True):
        check_markup_asked(asked)


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
