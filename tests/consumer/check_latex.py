"""LaTeX read back: runs kelhost on a job through tagsets.latex, pins the .tex files it writes
byte for byte, compiles each with pdflatex and reads the PDF's text with pdftotext, so a
markup character that escapes its mapping, or a cell that lands in the wrong column, fails.

argv: kelhost, output directory, job, expected report .tex, expected contents .tex.
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The report's text as pdftotext reads it, a line per entry with runs of blanks made one:
# titles, spanning headers over the gap a row span leaves, cells with every markup
# character, missing values, the tree, the listings and the by-lines, the contents headings and the graph's
# caption, page by page.
TITLE = 'Class <Report> & "Co" \\ {x} 50% a,b'
FOOTNOTE = "Made by kelhost_1 #2 $3 ^4 ~5"
EXPECTED_TEXT = [
    TITLE, "PRINT", "Heights & weights", "Class measures", "Class data",
    'Name Measures Note <n> & "q" Tags',
    "Height Weight Code",
    'Alfred 69.0 112.50 < & " \\ { % , A1',
    "Alice 56.5 . x_y A2",
    "Barbara 65.3 .",
    "Source: the class list", "Weights in pounds", FOOTNOTE, "1",
    TITLE, "Sex=F", "Sex=F", "Model summary", "Model {m}", "Intercept 1.5", "Slope & <s> 0.25",
    "[standard error 0.0125 %]", "Sex=F", "Note", "a note {in} the group & 100% \\ <x>",
    FOOTNOTE, "2",
    TITLE, "Sex=M & <all>", "Sex=M & <all>", "Log", "first line", "indented line", FOOTNOTE,
    "3",
    TITLE, "Sex=M & <all>", "new page", "Bar chart", "4",
]
EXPECTED_CONTENTS = ["PRINT", "Heights & weights", "Sex=F", "Model summary", "Note",
                     "Sex=M & <all>", "Log", "Bar chart", "1"]
# The graph's picture, as kelhost plays it (3 by 2 inches at 96 dots an inch), on the last
# page.
EXPECTED_IMAGES = [("4", "288", "192")]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(args, cwd=None):
    # TeX's terminal shows the glyphs of 8-bit fonts (an overfull box of T1 or TS1 symbols) as
    # bytes that need not be UTF-8.
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, errors="replace")


def compare_file(written, expected):
    with open(written, "rb") as f:
        got = f.read()
    with open(expected, "rb") as f:
        want = f.read()
    if got == want:
        return
    diff = difflib.unified_diff(want.decode(errors="replace").splitlines(),
                                got.decode(errors="replace").splitlines(),
                                expected, written, lineterm="")
    fail("%s differs from %s:\n%s" % (written, expected, "\n".join(list(diff)[:60])))


def compile_tex(path, work, engine="pdflatex", may_lack=""):
    """pdflatex (or the engine named) twice (longtable settles its column widths on the second
    run), beside the pictures the run wrote. The log may name as missing only the characters of
    may_lack (those no face of this machine has)."""
    name = os.path.basename(path)
    shutil.copy(path, work)
    folder = os.path.dirname(path)
    for picture in os.listdir(folder):
        if picture.endswith(".png"):
            shutil.copy(os.path.join(folder, picture), work)
    for _ in range(2):
        r = run([engine, "-halt-on-error", "-interaction=nonstopmode", name], cwd=work)
        if r.returncode != 0:
            fail("%s %s: exit %d\n%s" % (engine, name, r.returncode, r.stdout[-3000:]))
    pdf = os.path.join(work, name[:-4] + ".pdf")
    log = open(os.path.join(work, name[:-4] + ".log"), errors="replace").read()
    for bad in ("LaTeX Error", "Undefined control sequence"):
        if bad in log:
            fail("%s: the log reports %r" % (name, bad))
    missing = set(re.findall(r"Missing character: There is no .*?\(U\+([0-9A-F]+)\)", log))
    unexpected = sorted(c for c in missing if chr(int(c, 16)) not in may_lack)
    if "Missing character" in log and (unexpected or not missing):
        fail("%s: the log reports missing characters %r" % (name, unexpected))
    return pdf


def page_lines(pdf, layout):
    args = ["pdftotext"] + (["-layout"] if layout else []) + [pdf, "-"]
    r = run(args)
    if r.returncode != 0:
        fail("pdftotext %s: exit %d %s" % (pdf, r.returncode, r.stderr))
    return [line.rstrip() for line in r.stdout.replace("\f", "\n").splitlines()
            if line.strip()]


class Words(list):
    """(text, left, right) of each word, in reading order."""

    def index(self, text):
        return next(i for i, word in enumerate(self) if word[0] == text)


def word_boxes(pdf):
    r = run(["pdftotext", "-bbox", pdf, "-"])
    if r.returncode != 0:
        fail("pdftotext -bbox %s: exit %d %s" % (pdf, r.returncode, r.stderr))
    boxes = re.findall(r'<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" '
                       r'yMax="[0-9.]+">([^<]*)</word>', r.stdout)
    return Words((text, float(left), float(right)) for left, right, text in boxes)


def main():
    kelhost, out, job, expected_report, expected_contents = sys.argv[1:6]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    r = run([kelhost, job, "-o", out])
    if r.returncode != 0:
        fail("kelhost exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
    report = os.path.join(out, "report.tex")
    contents = os.path.join(out, "contents.tex")
    compare_file(report, expected_report)
    compare_file(contents, expected_contents)

    with tempfile.TemporaryDirectory() as work:
        pdf = compile_tex(report, work)
        lines = page_lines(pdf, layout=True)
        got = [" ".join(line.split()) for line in lines]
        if got != EXPECTED_TEXT:
            diff = difflib.unified_diff(EXPECTED_TEXT, got, "expected", "pdftotext", lineterm="")
            fail("the report reads back otherwise:\n" + "\n".join(diff))
        # Columns by position: "Code" stands in the last column although the column before it
        # has no cell in its header row (the row span of the note's header covers it), so it
        # starts where the row's "A1" does, right of the note column's text.
        words = word_boxes(pdf)
        code, a1, note = (words[words.index(w)] for w in ("Code", "A1", "Note"))
        if abs(code[1] - a1[1]) > 0.5 or code[1] <= note[2]:
            fail("Code stands at %.1f, A1 at %.1f, the note header ends at %.1f"
                 % (code[1], a1[1], note[2]))
        # A listing keeps its blanks: the second line starts two blanks in and keeps three
        # blanks inside. Typewriter letters are all one width, so the words' positions count
        # the blanks.
        first = words.index("first")
        indented = words.index("indented")
        width = (words[first][2] - words[first][1]) / len("first")
        steps = (round((words[indented][1] - words[first][1]) / width),
                 round((words[indented + 1][1] - words[indented][1]) / width))
        if steps != (2, len("indented") + 3):
            fail("listing blanks lost: the second line's words stand %r letters on" % (steps,))
        r = run(["pdfimages", "-list", pdf])
        images = [tuple(line.split()[i] for i in (0, 3, 4))
                  for line in r.stdout.splitlines()[2:] if line.strip()]
        if r.returncode != 0 or images != EXPECTED_IMAGES:
            fail("pictures in the PDF: %r, expected %r" % (images, EXPECTED_IMAGES))
        # The contents file is a document of its own: an entry a line, indented by depth.
        got = [" ".join(line.split()) for line in page_lines(compile_tex(contents, work), False)]
        if got != EXPECTED_CONTENTS:
            fail("the contents read back as %r" % got)
    print("ok")


if __name__ == "__main__":
    main()
