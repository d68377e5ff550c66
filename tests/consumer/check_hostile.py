#!/usr/bin/env python3
"""Hostile texts in a job: style classes, an anchor, labels, titles and cells that try to leave
their quotes, close their element early or carry control characters that XML forbids. Style
classes that are no CSS class names refuse the job, naming the template and element, before
anything is written. From the rest kelhost writes HTML, XML and WML; Chromium loads the HTML
page and runs none of the injected handlers, every element keeps only the attributes the
tagset writes, and xmllint reads the XML and WML files as well-formed.

argv: kelhost, output directory, job, style file."""
import html.parser
import json
import os
import pathlib
import re
import subprocess
import sys

from check_html import chromium

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


class Attributes(html.parser.HTMLParser):
    """Every attribute name of the page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.names = set()

    def handle_starttag(self, tag, attrs):
        self.names.update(name for name, _ in attrs)


def main():
    kelhost, out_dir, job_path, style_path = sys.argv[1:5]
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    # The style file by its absolute path, so that the job can be run from anywhere.
    job = json.loads(pathlib.Path(job_path).read_text())
    job["styles"] = [os.path.abspath(style_path)]
    job_file = out.parent / (out.name + "_job.json")
    job_file.write_text(json.dumps(job))
    run = subprocess.run([kelhost, str(job_file), "-o", out_dir], capture_output=True, text=True)
    place = "/templates/Styles.Hostile/Body/htmlclass: expected a class name as CSS names one"
    if run.returncode == 0 or place not in run.stderr or any(out.iterdir()):
        fail(f"the hostile classes did not refuse the job at {place} before it wrote anything "
             f"({run.returncode}):\n{run.stdout}{run.stderr}")
    # The rest of the job without them.
    del job["styles"]
    for d in job["destinations"]:
        d.pop("style", None)
    job_file.write_text(json.dumps(job))
    run = subprocess.run([kelhost, str(job_file), "-o", out_dir], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")
    if run.stderr.count("Control characters that XML does not allow") != 2:
        fail("the replaced control characters are not logged once per XML file:\n" + run.stderr)

    page = out / "page.html"
    parser = Attributes()
    parser.feed(page.read_text(encoding="utf-8"))
    injected = sorted(n for n in parser.names if n.startswith("on") or n == "data-injected")
    if injected:
        fail("page.html has injected attributes: %s" % injected)
    dom, console = chromium(str(page))
    if dom is None:
        fail("; ".join(console))
    # An executed handler sets the attribute; the texts of the class values only mention it.
    elif re.search(r'\sdata-injected="', dom):
        fail("an injected handler ran in Chromium:\n" + dom)

    for name in ("data.xml", "page.wml"):
        lint = subprocess.run(["xmllint", "--noout", str(out / name)], capture_output=True,
                              text=True)
        if lint.returncode != 0:
            fail(f"xmllint refuses {name}:\n{lint.stdout}{lint.stderr}")
    data = (out / "data.xml").read_text(encoding="utf-8")
    # The unformatted number reads back as the same value.
    if "123456789012345680" not in data or "1.23456789012e+17" in data:
        fail("a number without a format lost digits in data.xml")


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
