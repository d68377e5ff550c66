#!/usr/bin/env python3
"""The HTML tagsets' output read back: kelhost runs a job, xmllint parses every HTML file it
wrote, every link between those files finds its anchor, headless Chromium loads the body
without console errors and its DOM holds the expected texts, and the body's bytes are pinned.

argv: kelhost, output directory, job, expectations (JSON, paths relative to it)."""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--enable-logging=stderr",
                  "--v=0", "--dump-dom"]

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


class Page(html.parser.HTMLParser):
    """Anchors, links, class names and the text of each element kind of one page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.anchors = set()
        self.links = []
        self.classes = set()
        self.images_without_alt = 0
        self.texts = {}  # tag -> texts of its elements, in order
        self.open = []   # [tag, collected text] of the elements being read

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("id", "name"):
            if a.get(key):
                self.anchors.add(a[key])
        if tag == "img" and not a.get("alt"):
            self.images_without_alt += 1
        for key in ("href", "src"):
            if a.get(key):
                self.links.append((tag, a[key]))
        if a.get("class"):
            self.classes.update(a["class"].split())
        if tag in ("td", "th", "h1", "p", "title", "li"):
            self.open.append([tag, ""])

    def handle_endtag(self, tag):
        for i in range(len(self.open) - 1, -1, -1):
            if self.open[i][0] == tag:
                done = self.open.pop(i)
                self.texts.setdefault(tag, []).append(done[1])
                return

    def handle_data(self, data):
        for element in self.open:
            element[1] += data


class Elements(html.parser.HTMLParser):
    """The elements of the given kinds in a DOM, in order, as [tag, attributes, text, child
    tags, number of the table row they stand in]: a br in one is a line end of its text."""

    def __init__(self, tags):
        super().__init__(convert_charrefs=True)
        self.tags = tags
        self.found = []
        self.open = None
        self.rows = 0

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows += 1
        if tag in self.tags:
            self.open = [tag, dict(attrs), "", [], self.rows]
        elif self.open is not None:
            self.open[3].append(tag)
            if tag == "br":
                self.open[2] += "\n"

    def handle_endtag(self, tag):
        if self.open is not None and tag == self.open[0]:
            self.found.append(self.open)
            self.open = None

    def handle_data(self, data):
        if self.open is not None:
            self.open[2] += data


def elements(dom, tags):
    parser = Elements(tags)
    parser.feed(dom)
    parser.close()
    return parser.found


def read_page(path):
    page = Page()
    with open(path, encoding="latin-1") as f:
        page.feed(f.read())
    page.close()
    return page


def cell_text(text):
    """A cell as a reader sees it: no-break spaces and line ends are blanks, ends trimmed."""
    return " ".join(text.replace("\xa0", " ").split())


def check_links(pages):
    """Every link to one of the pages (or within one) finds its anchor there; a link to a
    file beside them finds the file. Answers the broken links."""
    broken = []
    for name, page in pages.items():
        for tag, link in page.links:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme or parts.netloc:
                continue
            target = parts.path or name
            if target not in pages:
                if not parts.fragment and os.path.exists(
                        os.path.join(os.path.dirname(pages[name].path), target)):
                    continue
                broken.append("%s: %s %s names no file written" % (name, tag, link))
                continue
            if parts.fragment and parts.fragment not in pages[target].anchors:
                broken.append("%s: %s %s finds no anchor" % (name, tag, link))
    return broken


def xmllint(path):
    run = subprocess.run(["xmllint", "--html", "--noout", path], capture_output=True, text=True)
    return run.returncode, (run.stdout + run.stderr).strip()


def chromium(path, extra_flags=()):
    """The DOM Chromium builds for the page, and its console lines."""
    binary = shutil.which("chromium")
    if not binary:
        return None, ["chromium is not installed"]
    profile = tempfile.mkdtemp(prefix="kel_chromium_")
    try:
        run = subprocess.run([binary] + CHROMIUM_FLAGS[:-1] + list(extra_flags) +
                             ["--user-data-dir=" + profile, CHROMIUM_FLAGS[-1],
                                                              "file://" + os.path.abspath(path)],
                             capture_output=True, text=True, timeout=60)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    console = [line for line in run.stderr.splitlines() if ":CONSOLE" in line]
    if run.returncode != 0:
        console.append("chromium exited with %d" % run.returncode)
    return run.stdout, console


def self_check(scratch):
    """The checks themselves catch faults: a page with a script error and a broken link."""
    os.makedirs(scratch, exist_ok=True)
    bad = os.path.join(scratch, "broken.html")
    with open(bad, "w") as f:
        f.write("<!DOCTYPE html>\n<html><head><title>x</title></head><body>"
                "<a href=\"#nowhere\">x</a><script>no_such_function();</script></body></html>\n")
    _, console = chromium(bad)
    if not console:
        fail("a page whose script fails gave no console error: the console check is blind")
    page = read_page(bad)
    page.path = bad
    if not check_links({"broken.html": page}):
        fail("a link to a missing anchor was not found: the link check is blind")
    code, _ = xmllint(bad)
    if code != 0:
        fail("xmllint refuses a valid page")


def main():
    kelhost, out_dir, job, expect_path = sys.argv[1:5]
    with open(expect_path, encoding="utf-8") as f:
        expect = json.load(f)
    data_dir = os.path.dirname(os.path.abspath(expect_path))
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)

    run = subprocess.run([kelhost, job, "-o", out_dir], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        fail("kelhost exited with %d" % run.returncode)
        return
    written = re.findall(r"^kelhost: wrote (.*)$", run.stdout, re.M)
    names = sorted(os.path.basename(p) for p in written)
    if names != sorted(expect["files"]):
        fail("files written %s, expected %s" % (names, sorted(expect["files"])))
        return

    pages = {}
    for name in names:
        path = os.path.join(out_dir, name)
        if not name.endswith(".html"):
            continue
        code, said = xmllint(path)
        if code != 0 or said:
            fail("xmllint on %s (status %d): %s" % (name, code, said))
        pages[name] = read_page(path)
        pages[name].path = path
    for problem in check_links(pages):
        fail(problem)
    # The contents link the body's anchors, so the link check above had links to follow.
    contents = pages.get(expect["contents"])
    body_links = [link for _, link in contents.links
                  if link.startswith(expect["body"] + "#")] if contents else []
    if len(body_links) < expect["contents_links"]:
        fail("%s links the body %d times, expected at least %d" %
             (expect["contents"], len(body_links), expect["contents_links"]))

    body_name = expect["body"]
    body = pages[body_name]
    pictures = [link for tag, link in body.links if tag == "img"]
    if len(pictures) != expect["pictures"] or body.images_without_alt:
        fail("pictures %s, %d without alt text; expected %d, each with one" %
             (pictures, body.images_without_alt, expect["pictures"]))
    # Each class the body uses has its rule in the style sheet, or none at all is used.
    sheet_name = expect.get("stylesheet")
    if sheet_name:
        with open(os.path.join(out_dir, sheet_name), encoding="latin-1") as f:
            rules = set(re.findall(r"^\.([A-Za-z0-9_-]+) \{", f.read(), re.M))
        for needed in sorted(body.classes - rules):
            fail("class %s of the body has no rule in %s" % (needed, sheet_name))
        if sheet_name not in [link for tag, link in body.links if tag == "link"]:
            fail("the body does not link %s" % sheet_name)
    elif body.classes:
        fail("a page without a style sheet uses classes %s" % sorted(body.classes))

    dom, console = chromium(os.path.join(out_dir, body_name))
    for line in console:
        fail("chromium: " + line)
    if dom is not None:
        loaded = Page()
        loaded.feed(dom)
        loaded.close()
        cells = [cell_text(t) for t in loaded.texts.get("td", []) + loaded.texts.get("th", [])]
        for wanted in expect["cells"]:
            if wanted not in cells:
                fail("no cell reads %r in the DOM (cells: %r)" % (wanted, cells))
        for tag, wanted in expect["read_back"]:
            if wanted not in [cell_text(t) for t in loaded.texts.get(tag, [])]:
                fail("no <%s> reads back %r in the DOM" % (tag, wanted))

    for name, expected_file in expect["pinned"].items():
        with open(os.path.join(out_dir, name), "rb") as f:
            got = f.read()
        try:
            with open(os.path.join(data_dir, expected_file), "rb") as f:
                want = f.read()
        except OSError as error:
            fail("no expected file for %s: %s" % (name, error))
            continue
        if got != want:
            fail("%s differs from %s" % (name, expected_file))

    if expect.get("self_check"):
        self_check(os.path.join(out_dir, "self_check"))


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
