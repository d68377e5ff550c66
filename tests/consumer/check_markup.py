"""Runs kelhost on a job whose texts look like markup and reads the HTML back from the DOM
headless Chromium builds, and the XML with xmllint and xml.etree. The author's own titles,
footnotes and object titles that are markup as a whole (blanks aside, from '<' to '>') stay
markup; a title that only starts with '<' is text; data (cell values, column headers, the
by-line, an object's label) is always text, however it looks.

argv: kelhost, output directory, job file."""
import json
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun
from check_html import chromium, elements


def expectations(job):
    """(HTML tag and class, XML tag, text a reader sees, element the text stands in or None)."""
    group = job["procedures"][0]["output"][0]
    table = group["output"][0]
    return [
        ("h1", "SystemTitle", "system-title", "Bold title", "b"),
        ("h1", "SystemTitle", "system-title", job["titles"][1], None),
        ("p", "ByLine", "byline", group["byline"], None),
        ("p", "ProcTitle", "proc-title", "Object title", "i"),
        ("th", "Header", "cell", table["columns"][0]["header"], None),
        ("td", "Data", "cell", table["rows"][0][0], None),
        ("td", "Data", "cell", table["rows"][1][0], None),
        ("p", "SystemFooter", "system-footnote", "Footnote", "em"),
    ]


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    want = expectations(job)
    failures = []

    dom, console = chromium(str(out_dir / "markup.html"))
    if dom is None:
        failures += console
    else:
        failures += [f"chromium: {line}" for line in console]
        got = [(tag, attrs.get("class"), text.strip(), children[:1])
               for tag, attrs, text, children, _ in elements(dom, ("h1", "p", "th", "td"))]
        expected = [(tag, cls, text, [child] if child else [])
                    for tag, cls, _, text, child in want]
        if got != expected:
            failures.append(f"HTML elements {got!r}, expected {expected!r}")

    path = out_dir / "markup.xml"
    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(path)],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        failures.append(f"xmllint refuses markup.xml:\n{lint.stderr}")
    else:
        root = ET.parse(path).getroot()
        tags = {x for _, _, x, _, _ in want}
        got = [(e.tag, "".join(e.itertext()).strip(), [c.tag for c in e][:1])
               for e in root.iter() if e.tag in tags]
        expected = [(x, text, [child] if child else []) for _, _, x, text, child in want]
        if got != expected:
            failures.append(f"XML elements {got!r}, expected {expected!r}")
        table = job["procedures"][0]["output"][0]["output"][0]
        labels = [o.get("label") for o in root.iter("output")]
        if labels != [table["label"]]:
            failures.append(f"output labels {labels!r}, expected {[table['label']]!r}")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
