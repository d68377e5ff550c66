"""LaTeX in each engine: one job of Latin text, quotes and hyphens TeX would make curly quotes
and dashes of, the symbols of a clinical table (>= <= +- mu alpha beta degree euro), Greek,
Cyrillic, combining marks, CJK, an Arabic label, Hebrew with numbers (in a title, a cell and a
listing line), Devanagari and Thai, and a listing whose lines are wider than the page (one with
blanks, one without). The file is compiled by pdflatex, lualatex and xelatex (each that is
installed; lualatex must be) and read back by pdftotext:
- every engine prints the quotes and hyphens as the job gave them;
- pdflatex prints the Latin text and every character LaTeX has a command for, and the codes of
  the others;
- lualatex and xelatex print every character that a face the preamble names has on this
  machine (the log names the others, and only those, as missing), the right-to-left text in its
  reading order and its words where the bidi algorithm puts them, left to right on the page;
- in every engine each listing line is whole on the page, wrapped at the page's edge.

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

HEBREW = "\u05db\u05d0\u05d1 \u05e8\u05d0\u05e9 3 \u05e4\u05e2\u05de\u05d9\u05dd \u05d1\u05d9\u05d5\u05dd, 250 \u05de\u05f4\u05d2"
# Its words as the bidi algorithm sets them, left to right, each as pdftotext reads a word
# (the letters of a right-to-left word in the order they stand on the page).
HEBREW_ON_THE_PAGE = ["\u05d2\u05f4\u05de", "250", ",\u05dd\u05d5\u05d9\u05d1",
                      "\u05dd\u05d9\u05de\u05e2\u05e4", "3", "\u05e9\u05d0\u05e8",
                      "\u05d1\u05d0\u05db"]
QUOTES = "Crohn's disease `x` a--b c---d ''q''"
DEVANAGARI = "\u0928\u092e\u0938\u094d\u0924\u0947"
THAI = "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"

# Each row: a label, the text as the job gives it.
ROWS = [
    ("Latin", "Caf\u00e9 Stra\u00dfe \u00c5ngstr\u00f6m"),
    ("Quotes", QUOTES),
    ("Symbols", "Age \u2265 65 years, \u2264 64, \u00b1 1.5 \u00b5g, \u03b1 = 0.05, \u03b2, "
                "37 \u00b0C, 5 \u20ac, \u22122"),
    ("Greek", "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u03c0\u03bf\u03bb\u03cd"),
    ("Cyrillic", "\u0416\u0443\u043a \u041c\u043e\u0441\u043a\u0432\u0430"),
    ("Combining", "e\u0301te\u0301 a\u0308 n\u0303 o\u0323\u0302"),
    ("CJK", "\u4e2d\u6587 \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"),
    ("Arabic", "\u0639\u0631\u0628\u064a \u0639\u0644\u0649"),
    ("Hebrew", HEBREW),
    ("Devanagari", DEVANAGARI),
    ("Thai", THAI),
]
TITLE = "Demographics \u03b1 \u2265 65"
WARNING = "0027 WARNING: " + "data step " * 30 + "end0027"
UNBROKEN = "0028 " + "x" * 180 + "end0028"
LISTING = ["0026 NOTE: short", WARNING, UNBROKEN, "0029 \u03b1\u03b2 \u4e2d\u6587 end0029", HEBREW,
           "0030 it's `x` a--b"]

# What pdflatex prints beyond ASCII and the Latin letters of the base fonts, and the Latin
# letters it reads back for the Greek capitals and omicron that math sets as Latin letters.
PDFLATEX_PRINTS = set("\u00c5\u00df\u00e9\u00f6\u2265\u2264\u00b1\u00b5\u03b1\u03b2\u00b0\u20ac"
                      "\u2212\u03bb\u03ac\u03b4\u03c0\u03cd\u03a9")
PDFLATEX_READS = {"\u0395": "E", "\u03bf": "o"}


def job():
    return {
        "options": {"GENERIC": True},
        "titles": [TITLE, HEBREW],
        "destinations": [{"name": "tagsets.latex", "file": "engines.tex"}],
        "procedures": [{"name": "PRINT", "output": [
            {"kind": "table", "name": "Scripts",
             "columns": [{"header": "Script"}, {"header": "Text \u03a9"}],
             "rows": [list(row) for row in ROWS]},
            {"kind": "listing", "name": "Log", "lines": [{"text": t} for t in LISTING]},
        ]}]}


def pdflatex_form(text):
    """What pdflatex prints: the code of each character it has no glyph or command for."""
    def shown(c):
        if c in PDFLATEX_READS:
            return PDFLATEX_READS[c]
        return c if c in PDFLATEX_PRINTS or ord(c) < 0x7F else "[U+%04X]" % ord(c)
    return "".join(shown(c) for c in text)


def plain(text):
    """Text as compared: composed, without blanks or the bidi marks pdftotext puts around a
    right-to-left run, and Arabic letters as letters (xelatex's PDF gives the glyph of each
    letter's joining form the code of that form)."""
    text = "".join(unicodedata.normalize("NFKC", c) if 0xFB50 <= ord(c) <= 0xFEFF else c
                   for c in text)
    text = unicodedata.normalize("NFC", text)
    return "".join(c for c in text if not c.isspace() and c not in "\u202a\u202b\u202c\u200e\u200f")


def letters(text):
    """The letters and digits of a text in the order read, for comparing the reading order of
    right-to-left text, whose commas pdftotext may set on either side of a blank."""
    return "".join(c for c in plain(text) if c.isalnum() or unicodedata.category(c) == "Mn")


def named_families(tex):
    """The faces the preamble names: DejaVu Serif and DejaVu Sans Mono, then its families."""
    with open(tex, encoding="utf-8") as f:
        source = f.read()
    listed = re.search(r"\\def\\kel@families\{(.*?)\}\}\n", source, re.S)
    if not listed:
        fail("the preamble names no fallback families")
    return {"DejaVu Serif", "DejaVu Sans Mono"} | set(re.findall(r"\{([^{}]+)", listed.group(1)))


def has_face(families, character):
    """Whether a face of one of the families that this machine has holds the character."""
    r = run(["fc-list", ":charset=%x" % ord(character), "family"])
    found = {name.strip() for line in r.stdout.splitlines() for name in line.split(",")}
    return bool(found & families)


def check_hebrew_order(engine, words):
    """Each line that holds the Hebrew phrase (the title, the cell, the listing line) sets its
    letters and digits where the bidi algorithm puts them, left to right; read from right to
    left, as a reader of Hebrew reads it (a number left to right), the line gives the phrase as
    the job gave it. Letters are compared, not words: pdftotext may cut typewriter text into
    words of a letter each."""
    lines = []
    for x0, y0, x1, y1, text in words:
        middle = (float(y0) + float(y1)) / 2
        line = next((l for l in lines if abs(l[0] - middle) < 3), None)
        if line is None:
            line = (middle, [])
            lines.append(line)
        line[1].append((float(x0), text))
    on_the_page = letters("".join(HEBREW_ON_THE_PAGE))
    found = 0
    for _, line in lines:
        seen = letters("".join(text for _, text in sorted(line)))
        if not re.search("[\u05d0-\u05ea]", seen):
            continue
        seen = "".join(re.findall("[\u05d0-\u05ea0-9]", seen))
        if seen != on_the_page:
            fail("%s: a Hebrew line stands on the page as %r, not %r" % (engine, seen, on_the_page))
        runs = re.findall("[0-9]+|[^0-9]+", seen)
        read = "".join(run if run.isdigit() else run[::-1] for run in reversed(runs))
        if read != letters(HEBREW):
            fail("%s: a Hebrew line reads %r" % (engine, read))
        found += 1
    if found != 3:
        fail("%s: %d lines hold the Hebrew phrase, not 3" % (engine, found))


def check(engine, tex, work, lacking):
    pdf = compile_tex(tex, work, engine, lacking if engine != "pdflatex" else "")
    r = run(["pdftotext", pdf, "-"])
    if r.returncode != 0:
        fail("%s: pdftotext exit %d %s" % (engine, r.returncode, r.stderr))
    text = plain(r.stdout)
    form = pdflatex_form if engine == "pdflatex" else (lambda t: t)
    wanted = [TITLE, "Text \u03a9"] + [t for row in ROWS for t in row] + LISTING
    if engine != "pdflatex":
        wanted = [t for t in wanted if not set(t) & set(lacking)]
    missing = [t for t in wanted if t != HEBREW and plain(form(t)) not in text]
    if missing:
        fail("%s: %d texts are not in the PDF, first %r\n%s" % (engine, len(missing), missing[:3],
                                                                 r.stdout[:3000]))
    # pdflatex writes the Hebrew phrase's codes as they stand, three times.
    if engine == "pdflatex" and text.count(plain(form(HEBREW))) != 3:
        fail("%s: the Hebrew phrase's codes do not read back three times" % engine)
    words, pages = words_and_page(pdf)
    if engine != "pdflatex":
        check_hebrew_order(engine, words)
        log = open(pdf[:-4] + ".log", errors="replace").read()
        unnamed = [c for c in lacking if "(U+%04X)" % ord(c) not in log]
        if unnamed:
            fail("%s: the log does not name the missing %r" % (engine, unnamed))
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
    tex = os.path.join(out, "engines.tex")
    # The scripts no face the preamble names has on this machine: their characters may be
    # missing under lualatex and xelatex, and must be when no face has them.
    families = named_families(tex)
    lacking = "".join(sample for sample in (DEVANAGARI, THAI) if not has_face(families, sample[0]))
    engines = ["pdflatex", "lualatex"] + (["xelatex"] if shutil.which("xelatex") else [])
    for engine in engines:
        with tempfile.TemporaryDirectory() as work:
            check(engine, tex, work, lacking)
    print("ok: %s; no face for %r" % (", ".join(engines), lacking))


if __name__ == "__main__":
    main()
