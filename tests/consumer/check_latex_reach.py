"""LaTeX that reaches the page: one job of the shapes that lose text when nothing wraps (a
40-column table under spanning headers, a 2,000-character cell, a table of wide numbers, a
150-line listing with lines longer than the page is wide) and of texts the base fonts cannot
show (Greek and U+2212, which LaTeX's math commands print; Cyrillic, CJK, Arabic, emoji, a
combining mark, U+200B, control characters, which print as their codes; every character of
the blocks LaTeX has commands for) or that TeX would take for ligatures and dashes. pdflatex must compile it with the base packages alone,
pdftotext must find every text on a page, each word inside the page's edges, and kelhost's
log must note the first character written in its bracketed form, once for the file.

argv: kelhost, output directory.
"""
import html
import json
import os
import re
import subprocess
import sys
import tempfile
import unicodedata

from check_latex import compile_tex, fail, run

COLUMNS = 40
WIDE = 7
LISTING = 150
# Cells of the 40-column table: unique, so that each is found as a word of its own.
def cell(row, column):
    return "r%dc%02d" % (row, column)

LONG_WORDS = ["word%04d" % i for i in range(222)]
LONG_CELL = " ".join(LONG_WORDS)          # 2,219 characters
# Whole numbers of sixteen digits: a field shows a whole part's every digit, and zeros after
# the point (past fifteen significant digits a fraction would show only zeros).
WIDE_NUMBERS = [1e15 + i for i in range(WIDE)]
# A listing line: its number, blanks kept, and lines longer than a page is wide.
def listing_line(i):
    text = "line%03d  %s" % (i, "x" * (i % 7))
    return text + " tail%03d" % i * (12 if i % 25 == 0 else 0)

# Texts as a reader types them; what pdftotext reads back; the code points written in their
# bracketed form.
SCRIPTS = [
    ("Greek \u03b1\u03b2\u03b3", "Greek \u03b1\u03b2\u03b3"),
    ("Cyrillic \u0416\u0443\u043a", "Cyrillic [U+0416][U+0443][U+043A]"),
    ("CJK \u4e2d\u6587", "CJK [U+4E2D][U+6587]"),
    ("Arabic \u0639\u0631\u0628\u064a", "Arabic [U+0639][U+0631][U+0628][U+064A]"),
    ("Emoji \U0001f600", "Emoji [U+1F600]"),
    ("Combining e\u0301 minus \u22121 zero\u200bwidth",
     "Combining e[U+0301] minus \u22121 zero[U+200B]width"),
    ("Latin Caf\u00e9 No\u00ebl \u00c5ngstr\u00f6m Stra\u00dfe \u0160t\u011bp\u00e1n \u2013 \u201cq\u201d",
     "Latin Caf\u00e9 No\u00ebl \u00c5ngstr\u00f6m Stra\u00dfe \u0160t\u011bp\u00e1n \u2013 \u201cq\u201d"),
    # Control characters, which stop pdflatex as they stand.
    ("Controls a\u0001b\u000bc\u001fd", "Controls a[U+0001]b[U+000B]c[U+001F]d"),
]
# Every assigned, visible character of the blocks that LaTeX's text and math commands print
# from, 48 to a cell: pdflatex must take the command it is written with, or its code.
BLOCKS = [(0xA0, 0x17F), (0x370, 0x3FF), (0x2010, 0x205F), (0x20A0, 0x20BF), (0x2100, 0x21FF),
          (0x2200, 0x22FF), (0x25E0, 0x25EF), (0x27E0, 0x27EF)]
BLOCK_TEXT = "".join(chr(c) for first, last in BLOCKS for c in range(first, last + 1)
                     if unicodedata.category(chr(c)) not in ("Cn", "Cc", "Cf", "Zl", "Zp"))
BLOCK_CELLS = [BLOCK_TEXT[i:i + 48] for i in range(0, len(BLOCK_TEXT), 48)]
# What TeX would turn into dashes, inverted marks and curly quotes.
SAME = "a--b c---d !`e ?`f ``g'' h'i |j| <k>"


def job():
    spans = [{"text": "Span one", "first": 10, "last": 20},
             {"text": "Span two", "first": 25, "last": 39},
             {"text": "Every column", "first": 0, "last": COLUMNS - 1}]
    return {
        "options": {"GENERIC": True},
        "titles": ["Reach " + SCRIPTS[0][0]],
        "destinations": [{"name": "tagsets.latex", "file": "reach.tex"}],
        "procedures": [{"name": "PRINT", "output": [
            {"kind": "table", "name": "Forty",
             "columns": [{"header": "h%02d" % c} for c in range(COLUMNS)],
             "spans": spans,
             "rows": [[cell(r, c) for c in range(COLUMNS)] for r in range(3)]},
            {"kind": "table", "name": "Long",
             "columns": [{"header": "Key"}, {"header": "Text"}],
             "rows": [["k1", LONG_CELL]]},
            {"kind": "table", "name": "Wide",
             "columns": [{"header": "n%d" % c, "type": "numeric", "format": "24.2"}
                         for c in range(WIDE)],
             "rows": [WIDE_NUMBERS]},
            {"kind": "table", "name": "Scripts",
             "columns": [{"header": "Script"}, {"header": "Same"}],
             "rows": [[text, SAME] for text, _ in SCRIPTS]},
            {"kind": "table", "name": "Blocks", "columns": [{"header": "Characters"}],
             "rows": [[text] for text in BLOCK_CELLS]},
            {"kind": "listing", "name": "Log",
             "lines": [{"text": listing_line(i)} for i in range(LISTING)]},
        ]}]}


def words_and_page(pdf):
    r = run(["pdftotext", "-bbox", pdf, "-"])
    if r.returncode != 0:
        fail("pdftotext -bbox: exit %d %s" % (r.returncode, r.stderr))
    pages = re.findall(r'<page width="([0-9.]+)" height="([0-9.]+)">', r.stdout)
    words = re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" '
                       r'yMax="([0-9.]+)">([^<]*)</word>', r.stdout)
    words = [(*box, html.unescape(text)) for *box, text in words]
    return words, [(float(w), float(h)) for w, h in pages]


def main():
    kelhost, out = sys.argv[1:3]
    os.makedirs(out, exist_ok=True)
    job_path = os.path.join(out, "reach.json")
    with open(job_path, "w", encoding="utf-8") as f:
        json.dump(job(), f, ensure_ascii=False)
    r = run([kelhost, job_path, "-o", out])
    if r.returncode != 0:
        fail("kelhost exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
    notes = [line for line in (r.stdout + r.stderr).splitlines() if "U+XXXX" in line]
    if len(notes) != 1 or "reach.tex" not in notes[0] or "U+0416" not in notes[0]:
        fail("the log notes the bracketed characters as %r" % notes)

    with tempfile.TemporaryDirectory() as work:
        pdf = compile_tex(os.path.join(out, "reach.tex"), work)
        words, pages = words_and_page(pdf)
        width, height = pages[0]
    outside = [w[4] for w in words
               if float(w[0]) < 0 or float(w[2]) > width or float(w[1]) < 0 or float(w[3]) > height]
    if outside:
        fail("%d words stand off the page, first %r" % (len(outside), outside[:5]))
    found = {unicodedata.normalize("NFC", w[4]) for w in words}
    wanted = ["h%02d" % c for c in range(COLUMNS)]
    wanted += [cell(r, c) for r in range(3) for c in range(COLUMNS)]
    wanted += ["one", "two", "column"] + LONG_WORDS
    wanted += ["%.2f" % n for n in WIDE_NUMBERS] + ["n%d" % c for c in range(WIDE)]
    wanted += ["line%03d" % i for i in range(LISTING)]
    wanted += ["tail%03d" % i for i in range(0, LISTING, 25)]
    missing = [w for w in wanted if w not in found]
    if missing:
        fail("%d texts are not in the PDF, first %r" % (len(missing), missing[:10]))
    # The long cell's words and the listing's lines keep their order.
    flat = " ".join(unicodedata.normalize("NFC", w[4]) for w in words)
    if LONG_CELL not in flat:
        fail("the long cell's words are not in order")
    lines = [w[4] for w in words if re.fullmatch(r"line\d{3}", w[4])]
    if lines != ["line%03d" % i for i in range(LISTING)]:
        fail("the listing's lines read back out of order")
    # A cell's text may wrap, between words and after each bracketed character, so the text
    # is compared without its blanks; "a--b" as a word of its own shows that no dash took the
    # hyphens' place.
    joined = "".join(w[4] for w in words)
    for expected, _ in [(e, 0) for _, e in SCRIPTS]:
        if "".join(expected.split()) not in unicodedata.normalize("NFC", joined):
            fail("%r is not in the PDF" % expected)
    lost = [w for w in SAME.split() if w not in found]
    if lost:
        fail("%r reads back without %r" % (SAME, lost))
    print("ok")


if __name__ == "__main__":
    main()
