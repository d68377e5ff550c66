"""Texts at their edges, read back by each destination's reader:
- a title longer than a title segment's 1024 bytes is cut before the character that does not
  fit whole: HTMLSET's page is well-formed UTF-8, RTF writes no half character (\\'e2\\'82),
  and PS (through ps2pdf) and PDF print no "?" for the half; so is an RTF by-line as long;
- control characters of a text (BEL, VT, FF, ESC, DEL, and a NUL in the destination's
  charset) reach no HTML or HTMLSET page: each is a "?", with one warning a document;
- a line end in a cell, a title or a by-line is a line break in HTML and HTMLSET (<br>),
  LaTeX (pdflatex), RTF (LibreOffice, and the title's \\line in the page header) and PDF.

argv: kelhost, output directory.
"""
import html.parser
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kelrun import run_kelhost  # noqa: E402

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


LONG = "x" * 1023 + "\u20ac"          # the euro sign's three bytes straddle byte 1024
LONG_BYLINE = "y" * 1023 + "\u20ac"
CONTROLS = "Ctl a\u0007b\u000bc\u000cd\u001be\u007ff"
SEEN_CONTROLS = "Ctl a?b?c?d?e?f"
CELL = ("one", "two")
TITLE = ("Title one", "Title two")
BYLINE = ("Site=Paris", "Country=France")


def job(destinations):
    return {
        "options": {"GENERIC": True, "BYLINE": True},
        "titles": [LONG, "\n".join(TITLE), CONTROLS],
        "destinations": destinations,
        "procedures": [{"name": "PRINT", "output": [
            {"kind": "by_group", "byline": "\n".join(BYLINE), "output": [
                {"kind": "table", "name": "T", "columns": [{"header": "Head"}],
                 "rows": [["\n".join(CELL)], [CONTROLS]]}]},
            {"kind": "by_group", "byline": LONG_BYLINE, "output": [
                {"kind": "table", "name": "U", "columns": [{"header": "Head"}],
                 "rows": [["u"]]}]}]}]}


class Breaks(html.parser.HTMLParser):
    """The texts of a page, a <br> as a line end."""

    def __init__(self):
        super().__init__()
        self.text = []

    def handle_starttag(self, tag, attrs):
        if tag == "br":
            self.text.append("\n")

    def handle_data(self, data):
        self.text.append(" ".join(data.split("\n")))


def html_lines(raw):
    parser = Breaks()
    parser.feed(raw)
    return [line.strip() for line in "".join(parser.text).split("\n")]


def pdf_lines(pdf):
    r = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, text=True)
    if r.returncode != 0:
        fail(f"pdftotext {pdf.name}: exit {r.returncode} {r.stderr}")
    return [" ".join(line.split()) for line in r.stdout.splitlines()]


def broken(lines, pair):
    """Whether the pair's texts stand at the ends of two lines in a row."""
    return any(a.endswith(pair[0]) and b.startswith(pair[1]) for a, b in zip(lines, lines[1:]))


def check_html(out, log):
    for name in ("h.html", "s.html"):
        raw = (out / name).read_bytes()
        try:
            page = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            fail(f"{name} is not UTF-8: {error}")
            continue
        bad = sorted({f"{b:#04x}" for b in raw if (b < 0x20 and b not in b"\t\n\r") or b == 0x7F})
        if bad:
            fail(f"{name} holds the control bytes {bad}")
        lines = html_lines(page)
        if not any(SEEN_CONTROLS in line for line in lines):
            fail(f"{name} does not show {SEEN_CONTROLS!r}")
        for pair in (CELL, TITLE, BYLINE):
            if not broken(lines, pair):
                fail(f"{name} does not break {pair[0]!r} from {pair[1]!r}")
        if not re.search(r'charset="?UTF-8\?x', page, re.I):
            fail(f"{name} does not write the charset's NUL as '?'")
    warned = log.count('Control characters that HTML does not allow were written as "?".')
    if warned != 2:
        fail(f"the log warns of HTML's control characters {warned} times, not once a document")


def check_long_title(out):
    """The long title is 1023 x's whole in each file, and nothing of the euro sign after them."""
    page = (out / "s.html").read_bytes().decode("utf-8", errors="replace")
    if "x" * 1023 not in page or "\ufffd" in page:
        fail("s.html does not hold the long title cut whole")
    rtf = (out / "r.rtf").read_text(encoding="latin-1")
    for letter, what in (("x", "title"), ("y", "by-line")):
        if letter * 1023 not in rtf or re.search(letter + r"{1023}\\'e2", rtf):
            fail(f"r.rtf writes half a character after the long {what}")
    subprocess.run(["ps2pdf", str(out / "p.ps"), str(out / "ps.pdf")], check=True)
    for pdf in (out / "p.pdf", out / "ps.pdf"):
        lines = pdf_lines(pdf)
        joined = "".join(lines)
        if "x" * 1023 not in joined.replace(" ", ""):
            fail(f"{pdf.name} does not print the long title")
        if re.search(r"x\?", joined):
            fail(f"{pdf.name} prints '?' for half a character after the long title")


def check_breaks(out):
    for pdf in (out / "p.pdf",):
        lines = pdf_lines(pdf)
        for pair in (CELL, TITLE, BYLINE):
            if not broken(lines, pair):
                fail(f"{pdf.name} does not break {pair[0]!r} from {pair[1]!r}")
    work = out / "latex"
    work.mkdir()
    shutil.copy(out / "l.tex", work)
    # The terminal shows the glyphs of 8-bit fonts (the euro of the long title, set from the TS1
    # encoding) as bytes that need not be UTF-8.
    r = subprocess.run(["pdflatex", "-halt-on-error", "-interaction=nonstopmode", "l.tex"],
                       cwd=work, capture_output=True, text=True, errors="replace")
    if r.returncode != 0:
        fail(f"pdflatex l.tex: exit {r.returncode}\n{r.stdout[-2000:]}")
    else:
        lines = pdf_lines(work / "l.pdf")
        for pair in (CELL, TITLE, BYLINE):
            if not broken(lines, pair):
                fail(f"l.tex does not break {pair[0]!r} from {pair[1]!r}")
    profile = (out / "profile").resolve().as_uri()
    converted = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                                "--convert-to", "txt:Text", "--outdir", str(out / "txt"),
                                str(out / "r.rtf")], capture_output=True, text=True, timeout=600)
    txt = out / "txt" / "r.txt"
    if converted.returncode != 0 or not txt.exists():
        fail(f"soffice could not convert r.rtf:\n{converted.stdout}{converted.stderr}")
        return
    # The text export leaves out the page header, where the titles stand.
    lines = [line.strip() for line in txt.read_text(encoding="utf-8").splitlines()]
    for pair in (CELL, BYLINE):
        if not broken(lines, pair):
            fail(f"LibreOffice does not break {pair[0]!r} from {pair[1]!r} in r.rtf")
    if "Title one{\\line}" not in (out / "r.rtf").read_text(encoding="latin-1"):
        fail("r.rtf does not break the title's lines")


def main():
    kelhost, out = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    destinations = [{"name": "HTML", "file": "h.html", "charset": "UTF-8\u0000x"},
                    {"name": "HTMLSET", "file": "s.html", "charset": "UTF-8\u0000x"},
                    {"name": "RTF", "file": "r.rtf"}, {"name": "PDF", "file": "p.pdf"},
                    {"name": "PS", "file": "p.ps"}, {"name": "tagsets.latex", "file": "l.tex"}]
    job_path = out / "edges.json"
    job_path.write_text(json.dumps(job(destinations), ensure_ascii=False), encoding="utf-8")
    log = run_kelhost(kelhost, out / "run", job_path)
    run = out / "run"
    check_html(run, log)
    check_long_title(run)
    check_breaks(run)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
