"""The HTML files as real readers see them: xmllint's HTML parser builds each file and reports
nothing but the end tags of FONT, B, I, U and A that the HTML 3.2 markup nests across other
elements (a style-sheet file without linked styled text gets no report at all); node accepts
the code file and every script a file holds inline; Python's HTML parser reads the reserved
characters of a cell back as the text that was written.

Usage: html_consumer.py WRITER OUTPUT_DIR"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

RESERVED_TEXT = 'a < b > c & d "e" &lt; f'
ALLOWED_END_TAGS = {"font", "b", "i", "u", "a"}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def write_files(writer, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env = dict(os.environ, KEL_HTML_CONSUMER_DIR=out)
    run = subprocess.run([writer, "--gtest_brief=1"], env=env, capture_output=True, text=True)
    if run.returncode != 0:
        fail("the writer failed:\n" + run.stdout + run.stderr)


def check_xmllint(path, quiet):
    run = subprocess.run(["xmllint", "--html", "--noout", path], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"xmllint --html could not build {path}:\n{run.stderr}")
    reports = [line for line in run.stderr.splitlines() if "parser error" in line or "error :" in line]
    if quiet and reports:
        fail(f"{path}: xmllint reported:\n{run.stderr}")
    for line in reports:
        m = re.search(r"Unexpected end tag : (\w+)", line)
        if not m or m.group(1).lower() not in ALLOWED_END_TAGS:
            fail(f"{path}: xmllint reported what no decision allows:\n{run.stderr}")


class Scripts(html.parser.HTMLParser):
    """The inline scripts of a file, and the text of its TD cells."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.scripts, self.cells = [], []
        self._script = None
        self._cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "script" and not dict(attrs).get("src"):
            self._script = []
        elif tag == "td":
            self._cell = []

    def handle_endtag(self, tag):
        if tag == "script" and self._script is not None:
            self.scripts.append("".join(self._script))
            self._script = None
        elif tag == "td" and self._cell is not None:
            self.cells.append("".join(self._cell))
            self._cell = None

    def handle_data(self, data):
        if self._script is not None:
            self._script.append(data)
        elif self._cell is not None:
            self._cell.append(data)


def parse(path):
    parser = Scripts()
    with open(path, encoding="latin-1") as f:
        parser.feed(f.read())
    parser.close()
    return parser


def check_node(path, text=None):
    if text is None:
        run = subprocess.run(["node", "--check", path], capture_output=True, text=True)
    else:
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
            f.write(text)
        run = subprocess.run(["node", "--check", f.name], capture_output=True, text=True)
        os.unlink(f.name)
    if run.returncode != 0:
        fail(f"node --check refused {path}:\n{run.stderr}")


def main():
    writer, out = sys.argv[1], sys.argv[2]
    write_files(writer, out)
    pages = sorted(n for n in os.listdir(out) if n.endswith(".html"))
    expected = {"body.html", "body_css.html", "contents.html", "texts.html", "texts_css.html",
                "frame_L.html", "frame_R.html", "frame_T.html", "frame_B.html"}
    if not expected <= set(pages):
        fail(f"files missing: {sorted(expected - set(pages))}")
    inline_scripts = 0
    for name in pages:
        path = os.path.join(out, name)
        # The style-sheet files hold no linked styled text: xmllint must be silent on them.
        check_xmllint(path, quiet=name.endswith("_css.html") or name.startswith("frame"))
        for script in parse(path).scripts:
            inline_scripts += 1
            check_node(path, script)
    if inline_scripts < 3:
        fail(f"only {inline_scripts} inline scripts were checked")
    check_node(os.path.join(out, "code.js"))
    for name in ("texts.html", "texts_css.html"):
        cells = parse(os.path.join(out, name)).cells
        if cells != [RESERVED_TEXT, RESERVED_TEXT]:
            fail(f"{name}: the cells read back as {cells!r}")
    print("html consumer: %d files, %d inline scripts, code file and texts read back" %
          (len(pages), inline_scripts))


if __name__ == "__main__":
    main()
