#!/usr/bin/env python3
"""Script through a style file: a font face, a background image and folder images whose texts
try to close the STYLE (or SCRIPT) element round them and run a script of their own, through
HTML (the sheet in the page's head, and a sheet file), a job's tagset made from HTML's, and
HTMLSET (a sheet file, and without one the font tags and the contents file's own STYLE and
outline script). Python's HTML parser reads every page as a browser splits it: each STYLE
element holds the face whole and no '<', no SCRIPT element runs the style's text, and the
outline script's image texts stay inside their quotes. Headless Chromium loads the pages: the
document title stays the page's own, and the page's computed styles show the face read as one
family name and the default's "Arial, Helvetica, sans-serif" as its three families. A class
name with the same text refuses the job, naming its template and element, before anything is
written.

argv: kelhost, output directory."""
import html
import html.parser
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
CLASS = "d</style><script>document.title='PWNED class'</script><style>"
# A job's own tagset that writes its sheet as HTML's does.
TAGSET = "define tagset tagsets.mine;\n   parent = Htmlcss;\nend;\n"

def job(case_dir, style_text=STYLE, name="job.json"):
    style = case_dir / ("style_" + name)
    style.write_text(json.dumps(style_text))
    tagset = case_dir / "mine.tpl"
    tagset.write_text(TAGSET)
    table = {"kind": "table", "name": "T", "columns": [{"header": "A"}, {"header": "B"}],
             "rows": [["left", "x"]]}
    path = case_dir / name
    path.write_text(json.dumps({
        "options": {"GENERIC": True}, "titles": ["Title"], "styles": [str(style)],
        "tagsets": [str(tagset)],
        "destinations": [
            {"name": "HTML", "file": "page.html", "style": "Hostile"},
            {"name": "tagsets.mine", "file": "mine.html", "style": "Hostile"},
            {"name": "HTML", "file": "linked.html", "stylesheet": "linked.css", "style": "Hostile"},
            {"name": "HTMLSET", "file": "set.html", "contents": "set_contents.html",
             "stylesheet": "set.css", "style": "Hostile"},
            {"name": "HTMLSET", "file": "plain.html", "contents": "plain_contents.html",
             "style": "Hostile"}],
        "procedures": [{"name": "PRINT", "output": [table]}]}))
    return path


# One page that holds the others in frames: once they are loaded it reports each frame's
# title and the computed font family (and background image) of its first element of each
# class asked for. One Chromium start for all of them keeps the test short.
FRAMES = """<!DOCTYPE html><html><head><title>frames</title></head><body>
@FRAMES@
<script>
window.addEventListener('load', function () {
  var report = {};
  document.querySelectorAll('iframe').forEach(function (frame) {
    var d = frame.contentDocument, seen = {title: d.title};
    ['Data', 'Header', 'SystemTitle'].forEach(function (c) {
      var e = d.querySelector('.' + c);
      if (!e) return;
      var s = frame.contentWindow.getComputedStyle(e);
      seen[c] = {family: s.fontFamily, image: s.backgroundImage};
    });
    report[frame.getAttribute('src')] = seen;
  });
  document.documentElement.setAttribute('data-probe', JSON.stringify(report));
});
</script></body></html>"""


def probe(out, names):
    """What each page shows of itself in Chromium: its title and its probed styles."""
    frames = out / "probe_frames.html"
    frames.write_text(FRAMES.replace("@FRAMES@", "\n".join(
        f'<iframe src="{name}"></iframe>' for name in names)), encoding="utf-8")
    dom, console = chromium(str(frames), ["--allow-file-access-from-files"])
    found = re.search(r'data-probe="([^"]*)"', dom or "")
    if not found:
        fail("Chromium gave no report of the pages: " + "; ".join(console))
        return {}
    return json.loads(html.unescape(found.group(1)))


class Elements(html.parser.HTMLParser):
    """The text of each STYLE and SCRIPT element of a page, split as a browser splits it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []  # (tag, text)
        self.open = None

    def handle_starttag(self, tag, attrs):
        if tag in ("style", "script"):
            self.open = (tag, [])

    def handle_data(self, data):
        if self.open:
            self.open[1].append(data)

    def handle_endtag(self, tag):
        if self.open and tag == self.open[0]:
            self.found.append((tag, "".join(self.open[1])))
            self.open = None


def elements(path):
    reader = Elements()
    reader.feed(path.read_text(encoding="utf-8", errors="replace"))
    reader.close()
    return reader.found


def check_parsed(out):
    # The face in a sheet: a CSS string, its '<' and '>' escapes.
    face_in_css = FACE.replace("<", "\\3c ").replace(">", "\\3e ")
    for name in ("page.html", "mine.html", "linked.html", "set.html", "set_contents.html",
                 "plain.html", "plain_contents.html"):
        found = elements(out / name)
        for tag, text in found:
            if tag == "script" and re.search(r"document\.title\s*=\s*'PWNED", text):
                fail(f"{name}: a SCRIPT element runs the style's text: {text[:300]!r}")
            if tag == "style" and "<" in text.replace("<!--", ""):
                fail(f"{name}: a STYLE element holds a '<': {text[:600]!r}")
        sheets = [text for tag, text in found if tag == "style"]
        if name in ("page.html", "mine.html") and not any(face_in_css in t for t in sheets):
            fail(f"{name}: no STYLE element holds the face whole as a CSS string: {sheets!r}")
    for name in ("set.css", "linked.css"):
        if face_in_css not in (out / name).read_text(encoding="utf-8"):
            fail(f"{name} does not hold the face whole as a CSS string")
    # The folder images stay inside the outline script's quotes.
    scripts = [text for tag, text in elements(out / "plain_contents.html") if tag == "script"]
    for variable in ("openImage", "closeImage"):
        line = None
        for text in scripts:
            line = line or re.search(rf"var {variable} = (.*)$", text, re.M)
        if not line or not re.fullmatch(r'"(?:[^"\\]|\\.)*";', line.group(1)):
            fail(f"plain_contents.html: {variable} is not one string: "
                 f"{line.group(0) if line else None!r}")


def check_chromium(out):
    # Chromium loads the pages that carry style texts in CSS or script of their own: the
    # sheet in the head, a sheet file, the contents file's STYLE and script.
    names = ("page.html", "mine.html", "linked.html", "set.html", "plain_contents.html")
    report = probe(out, names)
    for name in names:
        seen = report.get(name, {})
        title = seen.get("title")
        if title is None or "PWNED" in title:
            fail(f"script from the style ran in Chromium in {name}: its title is {title!r}")
        # The face is one family name wherever the page's sheet styles the cells.
        data = seen.get("Data", {}).get("family", "")
        if name in ("page.html", "mine.html", "linked.html") and "PWNED face" not in data:
            fail(f"{name}: the Data cells' family is {data!r}, not the style's face as one name")
        if name in ("page.html", "mine.html", "set.html"):
            header = seen.get("Header", {}).get("family", "")
            if header != DEFAULT_FAMILY:
                fail(f"{name}: the Header cells' family is {header!r}, not {DEFAULT_FAMILY!r}")
        if name == "set.html" and not seen.get("Header", {}).get("image", "").startswith("url("):
            fail(f"set.html: the Header cells' background image is {seen.get('Header')}, "
                 "not the style's image")


def check_class_refused(kelhost, base):
    """A class name of the same text refuses the job before any destination writes."""
    hostile = {"templates": {"Styles.Hostile": {
        "parent": "Styles.Default", "Data": {"parent": "Cell", "htmlclass": CLASS}}}}
    out = base / "class_out"
    out.mkdir()
    run = subprocess.run([kelhost, str(job(base, hostile, "class_job.json")), "-o", str(out)],
                         capture_output=True, text=True)
    place = "/templates/Styles.Hostile/Data/htmlclass: expected a class name as CSS names one"
    if run.returncode == 0 or place not in run.stderr or any(out.iterdir()):
        fail(f"the class {CLASS!r} did not refuse the job at {place} before it wrote anything "
             f"({run.returncode}): {sorted(p.name for p in out.iterdir())}\n"
             f"{run.stdout}{run.stderr}")


def main():
    kelhost, out_dir = sys.argv[1:3]
    base = pathlib.Path(out_dir)
    shutil.rmtree(base, ignore_errors=True)
    base.mkdir(parents=True)
    run_kelhost(kelhost, base / "out", job(base))
    check_parsed(base / "out")
    check_chromium(base / "out")
    check_class_refused(kelhost, base)


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
