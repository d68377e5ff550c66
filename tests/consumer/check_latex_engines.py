"""LaTeX in each engine: one job of Latin text, the symbols of a clinical table (>= <= +- mu
alpha beta), Greek, Cyrillic, combining marks, CJK and an Arabic label, and a listing whose
lines are wider than the page (one with blanks, one without). The file is compiled by
pdflatex, lualatex and xelatex (each that is installed; lualatex must be) and read back by
pdftotext: lualatex and xelatex print every character where the job puts it, the Arabic in
its reading order; pdflatex prints the Latin text and the others' codes. In every engine each
listing line is whole on the page, wrapped at the page's edge.

argv: kelhost, output directory.
"""
import json
import os
import re
import shutil
import sys
import tempfile
import unicodedata

from check_latex import compile_tex, fail, run
from check_latex_reach import words_and_page

# Each row: a label, the text as the job gives it.
ROWS = [
    ("Latin", "Caf\u00e9 Stra\u00dfe \u00c5ngstr\u00f6m"),
    ("Symbols", "Age \u2265 65 years, \u2264 64, \u00b1 1.5 \u00b5g, \u03b1 = 0.05, \u03b2"),
    ("Greek", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u03c0\u03bf\u03bb\u03cd"),
    ("Cyrillic", "\u0416\u0443\u043a \u041c\u043e\u0441\u043a\u0432\u0430"),
    ("Combining", "e\u0301te\u0301 a\u0308 n\u0303 o\u0323\u0302"),
    ("CJK", "\u4e2d\u6587 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"),
    ("Arabic", "\u0639\u0631\u0628\u064a \u0639\u0644\u0649"),
]
TITLE = "Demographics \u03b1 \u2265 65"
WARNING = "0027 WARNING: " + "data step " * 30 + "end0027"
UNBROKEN = "0028 " + "x" * 180 + "end0028"
LISTING = ["0026 NOTE: short", WARNING, UNBROKEN, "0029 \u03b1\u03b2 \u4e2d\u6587 end0029"]


def job():
    return {
        "options": {"GENERIC": True},
        "titles": [TITLE],
        "destinations": [{"name": "tagsets.latex", "file": "engines.tex"}],
        "procedures": [{"name": "PRINT", "output": [
            {"kind": "table", "name": "Scripts",
             "columns": [{"header": "Script"}, {"header": "Text \u03a9"}],
             "rows": [list(row) for row in ROWS]},
            {"kind": "listing", "name": "Log", "lines": [{"text": t} for t in LISTING]},
        ]}]}


def pdflatex_form(text):
    """What pdflatex prints: the code of each character beyond the base fonts' Latin."""
    def shown(c):
        return c in "\u00c5\u00df\u00e9\u00f6" or ord(c) < 0x7F
    return "".join(c if shown(c) else "[U+%04X]" % ord(c) for c in text)


def plain(text):
    """Text as compared: composed, without blanks or the bidi marks pdftotext puts around a
    right-to-left run."""
    text = unicodedata.normalize("NFC", text)
    return "".join(c for c in text if not c.isspace() and c not in "\u202a\u202b\u202c\u200e\u200f")


def check(engine, tex, work):
    pdf = compile_tex(tex, work, engine)
    r = run(["pdftotext", pdf, "-"])
    if r.returncode != 0:
        fail("%s: pdftotext exit %d %s" % (engine, r.returncode, r.stderr))
    text = plain(r.stdout)
    form = pdflatex_form if engine == "pdflatex" else (lambda t: t)
    wanted = [TITLE, "Text \u03a9"] + [t for row in ROWS for t in row] + LISTING
    missing = [t for t in wanted if plain(form(t)) not in text]
    if missing:
        fail("%s: %d texts are not in the PDF, first %r\n%s" % (engine, len(missing), missing[:3],
                                                                 r.stdout[:3000]))
    words, pages = words_and_page(pdf)
    width, height = pages[0]
    outside = [w[4] for w in words if float(w[0]) < 0 or float(w[2]) > width
               or float(w[1]) < 0 or float(w[3]) > height]
    if outside:
        fail("%s: %d words stand off the page, first %r" % (engine, len(outside), outside[:5]))
    # The wide listing lines wrap: more than one line of the page each.
    for end in ("end0027", "end0028"):
        last = next(w for w in words if w[4].endswith(end))
        first = next(w for w in words if w[4] == end[3:])
        if float(last[1]) <= float(first[1]):
            fail("%s: the listing line ending %s is not wrapped" % (engine, end))


def main():
    kelhost, out = sys.argv[1:3]
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    job_path = os.path.join(out, "engines.json")
    with open(job_path, "w", encoding="utf-8") as f:
        json.dump(job(), f, ensure_ascii=False)
    r = run([kelhost, job_path, "-o", out])
    if r.returncode != 0:
        fail("kelhost exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
    engines = ["pdflatex", "lualatex"] + (["xelatex"] if shutil.which("xelatex") else [])
    for engine in engines:
        with tempfile.TemporaryDirectory() as work:
            check(engine, os.path.join(out, "engines.tex"), work)
    print("ok: " + ", ".join(engines))


if __name__ == "__main__":
    main()
