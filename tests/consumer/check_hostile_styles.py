#!/usr/bin/env python3
"""Script through a style file: a font face, a background image and folder images whose texts
try to close the STYLE (or SCRIPT) element round them and run a script of their own, through
HTML (the sheet in the page's head, and a sheet file) and HTMLSET (a sheet file, and without
one the font tags and the contents file's own STYLE and outline script). Headless Chromium
loads every page: the document title stays the page's own, and the page's computed styles
show the face read as one family name and the default's "Arial, Helvetica, sans-serif" as
its three families. By bytes: no STYLE block holds a '<', and the outline script's image
texts stay inside their quotes.

argv: kelhost, output directory."""
import html
import json
import os
import pathlib
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_html import chromium  # noqa: E402
from kelrun import run_kelhost  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


FACE = "x;} td { color: red }</style><script>document.title='PWNED face'</script><style>"
IMAGE = "x.png); } </style><script>document.title='PWNED image'</script><style>"
CLOSED = "closed.gif\";document.title='PWNED closed';//"
OPENED = "</script><script>document.title='PWNED opened'</script>"
STYLE = {"templates": {"Styles.Hostile": {
    "parent": "Styles.Default",
    "Data": {"parent": "Cell", "font_face": FACE},
    "Header": {"parent": "Cell", "backgroundimage": IMAGE},
    "FolderAction": {"foreground": "red", "font_face": FACE, "preimage": CLOSED,
                     "postimage": OPENED}}}}
DEFAULT_FAMILY = "Arial, Helvetica, sans-serif"

# What each page reports of itself once loaded: its title and the computed font family (and
# background image) of its first element of each class asked for.
PROBE = """<script>
(function () {
  var seen = {};
  ['Data', 'Header', 'SystemTitle'].forEach(function (c) {
    var e = document.querySelector('.' + c);
    if (!e) return;
    var s = getComputedStyle(e);
    seen[c] = {family: s.fontFamily, image: s.backgroundImage};
  });
  document.documentElement.setAttribute('data-probe', JSON.stringify(seen));
})();
</script>"""


def job(case_dir):
    style = case_dir / "style.json"
    style.write_text(json.dumps(STYLE))
    table = {"kind": "table", "name": "T", "columns": [{"header": "A"}, {"header": "B"}],
             "rows": [["left", "x"]]}
    path = case_dir / "job.json"
    path.write_text(json.dumps({
        "options": {"GENERIC": True}, "titles": ["Title"], "styles": [str(style)],
        "destinations": [
            {"name": "HTML", "file": "page.html", "style": "Hostile"},
            {"name": "HTML", "file": "linked.html", "stylesheet": "linked.css", "style": "Hostile"},
            {"name": "HTMLSET", "file": "set.html", "contents": "set_contents.html",
             "stylesheet": "set.css", "style": "Hostile"},
            {"name": "HTMLSET", "file": "plain.html", "contents": "plain_contents.html",
             "style": "Hostile"}],
        "procedures": [{"name": "PRINT", "output": [table]}]}))
    return path


def probe(out, name):
    """The page's title and its probe's findings in Chromium, from a copy of the page with
    the probe before its end."""
    text = (out / name).read_text(encoding="utf-8", errors="replace")
    copy = out / ("probe_" + name)
    end = text.lower().rfind("</body>")
    copy.write_text(text[:end] + PROBE + text[end:] if end >= 0 else text + PROBE,
                    encoding="utf-8")
    dom, console = chromium(str(copy))
    if dom is None:
        fail(f"{name}: " + "; ".join(console))
        return None, {}
    title = re.search(r"<title>(.*?)</title>", dom, re.I | re.S)
    found = re.search(r'data-probe="([^"]*)"', dom)
    return (html.unescape(title.group(1)) if title else None,
            json.loads(html.unescape(found.group(1))) if found else {})


def check_pages(out):
    # Chromium loads the three pages that carry style texts in CSS or script of their own:
    # the sheet in the head, HTMLSET's sheet file, the contents file's STYLE and script.
    for name in ("page.html", "set.html", "plain_contents.html"):
        title, seen = probe(out, name)
        if title is None or "PWNED" in title:
            fail(f"script from the style ran in Chromium in {name}: its title is {title!r}")
        # The face is one family name wherever the page's sheet styles the cells.
        data = seen.get("Data", {}).get("family", "")
        if name == "page.html" and "PWNED face" not in data:
            fail(f"{name}: the Data cells' family is {data!r}, not the style's face as one name")
        if name in ("page.html", "set.html"):
            header = seen.get("Header", {}).get("family", "")
            if header != DEFAULT_FAMILY:
                fail(f"{name}: the Header cells' family is {header!r}, not {DEFAULT_FAMILY!r}")
        if name == "set.html" and not seen.get("Header", {}).get("image", "").startswith("url("):
            fail(f"set.html: the Header cells' background image is {seen.get('Header')}, "
                 "not the style's image")
    for name in ("page.html", "linked.html", "set.html", "set_contents.html", "plain.html",
                 "plain_contents.html"):
        text = (out / name).read_text(encoding="utf-8", errors="replace")
        # The STYLE elements outside the scripts (the outline script writes one of its own),
        # each inside its old comment marks.
        text = re.sub(r"<script[^>]*>.*?</script>", "", text, flags=re.I | re.S)
        for block in re.findall(r"<style[^>]*>(.*?)</style>", text, re.I | re.S):
            if "<" in block.replace("<!--", "").replace("-->", ""):
                fail(f"{name}: a STYLE block holds a '<':\n{block[:600]}")
    for name in ("set.css", "linked.css"):
        if FACE.split("<")[0] not in (out / name).read_text(encoding="utf-8"):
            fail(f"{name} does not hold the face's text")
    # The folder images stay inside the outline script's quotes.
    script = (out / "plain_contents.html").read_text(encoding="utf-8", errors="replace")
    for variable in ("openImage", "closeImage"):
        line = re.search(rf"var {variable} = (.*)$", script, re.M)
        if not line or not re.fullmatch(r'"(?:[^"\\]|\\.)*";', line.group(1)):
            fail(f"plain_contents.html: {variable} is not one string: "
                 f"{line.group(0) if line else None!r}")


def main():
    kelhost, out_dir = sys.argv[1:3]
    base = pathlib.Path(out_dir)
    shutil.rmtree(base, ignore_errors=True)
    base.mkdir(parents=True)
    run_kelhost(kelhost, base / "out", job(base))
    check_pages(base / "out")


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
