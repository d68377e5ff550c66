"""LaTeX read back: runs kelhost on a job through tagsets.latex, pins the .tex files it writes
byte for byte, compiles each with pdflatex and reads the PDF's text with pdftotext, so a
markup character that escapes its mapping, or a cell that lands in the wrong column, fails.

argv: kelhost, output directory, job, expected report .tex, expected contents .tex.
"""
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

# The report's text as pdftotext reads it, a line per entry with runs of blanks made one:
# titles, spanning headers over the gap a row span leaves, cells with every markup
# character, missing values, the tree, the listings and the by-lines, page by page.
TITLE = 'Class <Report> & "Co" \\ {x} 50% a,b'
FOOTNOTE = "Made by kelhost_1 #2 $3 ^4 ~5"
EXPECTED_TEXT = [
    TITLE, "Class measures", "Class data",
    'Name Measures Note <n> & "q" Tags',
    "Height Weight Code",
    'Alfred 69.0 112.50 < & " \\ { % , A1',
    "Alice 56.5 . x_y A2",
    "Barbara 65.3 .",
    "Source: the class list", "Weights in pounds", FOOTNOTE, "1",
    TITLE, "Sex=F", "Model {m}", "Intercept 1.5", "Slope & <s> 0.25",
    "(standard error 0.0125 %)", "Sex=F", "a note {in} the group & 100% \\ <x>", FOOTNOTE, "2",
    TITLE, "Sex=M & <all>", "first line", "indented line", FOOTNOTE, "3",
    TITLE, "Sex=M & <all>", "new page", FOOTNOTE, FOOTNOTE, "4",
]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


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


def compile_tex(path, work):
    """pdflatex twice (longtable settles its column widths on the second run)."""
    name = os.path.basename(path)
    shutil.copy(path, work)
    for _ in range(2):
        r = run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", name], cwd=work)
        if r.returncode != 0:
            fail("pdflatex %s: exit %d\n%s" % (name, r.returncode, r.stdout[-3000:]))
    pdf = os.path.join(work, name[:-4] + ".pdf")
    log = open(os.path.join(work, name[:-4] + ".log"), errors="replace").read()
    for bad in ("LaTeX Error", "Undefined control sequence", "Missing character"):
        if bad in log:
            fail("%s: the log reports %r" % (name, bad))
    return pdf


def page_lines(pdf, layout):
    args = ["pdftotext"] + (["-layout"] if layout else []) + [pdf, "-"]
    r = run(args)
    if r.returncode != 0:
        fail("pdftotext %s: exit %d %s" % (pdf, r.returncode, r.stderr))
    return [line.rstrip() for line in r.stdout.replace("\f", "\n").splitlines()
            if line.strip()]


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
        # A listing keeps its blanks: the second line starts two blanks in and keeps three
        # blanks inside (typewriter letters are all one width, so the layout shows them).
        first = next(line for line in lines if line.strip() == "first line")
        indented = next(line for line in lines if "indented" in line)
        margin = len(first) - len(first.lstrip())
        if indented != " " * margin + "  indented   line":
            fail("listing blanks lost: %r after %r" % (indented, first))
        # A contents file is a document of its own; it has no entries, so pdflatex makes no
        # page of it, and compiling it must still succeed.
        compile_tex(contents, work)
    print("ok")


if __name__ == "__main__":
    main()
