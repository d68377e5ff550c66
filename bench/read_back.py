"""Reads a benchmark's output back through its consumer and checks that every cell of the
generated table (bench/bench_table.h) is there, so that a run that failed fast is not taken
for a fast run.

    read_back.py DEST FILE ROWS [ESCAPED]

DEST is PS (ps2pdf, then pdftotext), PDF (pdftotext), PCL (the tests' PCL decoder), RTF (a
text read-back of the document: the cells of each row between its cell marks) or HTMLSET
(an HTML parse of the body file: the cells of each row). ESCAPED is the note of every 89th
row. Printed pages are read as words, counted: each cell's words must be there as often as
the table has them (titles, headers and page numbers may add more). RTF and HTML keep their
rows, so each row's cells are compared in order. Prints "ok CELLS" or the first problems,
and exits 0 or 1."""
import collections
import html.parser
import pathlib
import re
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
REGIONS = ["North", "South", "East", "West", "Centre"]
HEADERS = ["Id", "Name", "Region", "Code", "Note", "Height", "Weight", "Ratio", "Count", "Score"]


def number(value, decimals):
    return f"{value:.{decimals}f}"


def row_cells(i, escaped):
    """The texts row i shows, as the columns' formats write them; "." for a missing value."""
    missing = i % 97 == 0
    return [str(i), f"Name {i:06d}", REGIONS[i % 5], f"C{i % 10000:04d}",
            escaped if i % 89 == 0 else "plain text",
            "." if missing else number(150.0 + (i % 400) / 10, 1),
            "." if missing else number(40.0 + (i % 9000) / 100, 2),
            number((i % 1000) / 997, 4), str(i % 50), number((i % 1000) / 10, 1)]


def run(command, **kw):
    return subprocess.run(command, capture_output=True, check=True, **kw)


def pdf_text(path):
    return run(["pdftotext", "-enc", "UTF-8", str(path), "-"]).stdout.decode("utf-8")


def ps_text(path):
    with tempfile.TemporaryDirectory() as scratch:
        pdf = pathlib.Path(scratch) / "out.pdf"
        run(["ps2pdf", str(path), str(pdf)])
        return pdf_text(pdf)


def pcl_text(path):
    sys.path.insert(0, str(HERE.parent / "tests" / "drivers" / "pcl"))
    from pcl_decode import Job  # noqa: E402
    job = Job(path.read_bytes())
    return "\n".join(t[2] for page in job.pages for t in page.texts)


def check_words(text, rows, escaped):
    """Every cell's words, counted, among the words of the pages."""
    have = collections.Counter(text.split())
    want = collections.Counter(HEADERS)
    for i in range(rows):
        for cell in row_cells(i, escaped):
            want.update(cell.split())
    short = [(w, n, have[w]) for w, n in want.items() if have[w] < n]
    problems = [f"{w!r}: {n} wanted, {h} read" for w, n, h in sorted(short, key=lambda s: -s[1])[:20]]
    return problems, rows * 10


# ---- RTF: the cells of each table row, read from the document's text.
CONTROL = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\([^a-zA-Z])|([{}])|([^\\{}\r\n]+)|[\r\n]")
# Groups whose text is not the document's.
HIDDEN = {b"fonttbl", b"colortbl", b"stylesheet", b"info", b"pict", b"header", b"footer",
          b"headerl", b"headerr", b"footerl", b"footerr", b"listtable", b"listoverridetable",
          b"generator", b"xmlnstbl", b"rsidtbl", b"themedata", b"latentstyles"}


def rtf_rows(data):
    rows, cells, text = [], [], []
    depth, hidden_at = 0, None
    starred = False
    for m in CONTROL.finditer(data):
        word, _, hex_code, symbol, brace, plain = m.groups()
        if brace == b"{":
            depth += 1
            starred = False
            continue
        if brace == b"}":
            if hidden_at == depth:
                hidden_at = None
            depth -= 1
            continue
        if symbol == b"*":
            starred = True
            continue
        if hidden_at is not None:
            continue
        if word is not None:
            if word in HIDDEN or starred:
                hidden_at = depth
            elif word == b"cell":
                cells.append("".join(text).strip())
                text = []
            elif word == b"row":
                rows.append(cells)
                cells, text = [], []
            elif word in (b"par", b"line"):
                text.append(" ")
            elif word == b"tab":
                text.append("\t")
            starred = False
        elif hex_code is not None:
            text.append(bytes([int(hex_code, 16)]).decode("cp1252", errors="replace"))
        elif symbol is not None:
            text.append({b"~": "\u00a0", b"-": "", b"_": "-"}.get(symbol, symbol.decode("latin-1")))
        elif plain is not None:
            text.append(plain.decode("cp1252", errors="replace"))
    return rows


class CellParser(html.parser.HTMLParser):
    """The cells of each <tr>, their text with blanks collapsed."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.cell = [], None, None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = []

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(" ".join("".join(self.cell).split()))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def check_rows(found, rows, escaped):
    """The table's rows in order: its header row, then each row's ten cells."""
    norm = [[" ".join(c.replace("\u00a0", " ").split()) for c in r] for r in found]
    start = next((n for n, r in enumerate(norm) if r[-10:] == HEADERS), None)
    if start is None:
        return ["no header row " + " ".join(HEADERS)], 0
    body = [r for r in norm[start + 1:] if r and r[-10:] != HEADERS]
    problems = []
    if len(body) != rows:
        problems.append(f"{len(body)} rows read, {rows} written")
    for i, (got, want) in enumerate(zip(body, (row_cells(i, escaped) for i in range(rows)))):
        if got[-10:] != want:
            problems.append(f"row {i}: {got[-10:]} read, {want} written")
            if len(problems) > 10:
                break
    return problems, sum(min(len(r), 10) for r in body)


def main():
    dest, path, rows = sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3])
    escaped = sys.argv[4] if len(sys.argv) > 4 else "a<b> & {c} \\ (d) % \"e\""
    if dest == "PDF":
        problems, cells = check_words(pdf_text(path), rows, escaped)
    elif dest == "PS":
        problems, cells = check_words(ps_text(path), rows, escaped)
    elif dest == "PCL":
        problems, cells = check_words(pcl_text(path), rows, escaped)
    elif dest == "RTF":
        problems, cells = check_rows(rtf_rows(path.read_bytes()), rows, escaped)
    elif dest == "HTMLSET":
        parser = CellParser()
        parser.feed(path.read_text(encoding="utf-8", errors="replace"))
        parser.close()
        problems, cells = check_rows(parser.rows, rows, escaped)
    else:
        sys.exit(f"no reader for {dest}")
    if problems:
        print("\n".join(problems[:20]))
        return 1
    print(f"ok {cells}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
