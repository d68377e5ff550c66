"""The mixed-script job (Latin, symbols beyond the code page, Greek, Cyrillic, combining marks,
CJK and Arabic) through PDF, read back by a reader's tools:
- qpdf --check passes without a warning;
- pdffonts lists every face beyond the Type 1 fonts as a CID TrueType font, embedded, subset
  (a six-capital tag and "+") and with a ToUnicode map;
- pdftotext reads every title, footnote, header and cell back as the job gives it, and no
  character as "?";
- each cell stands on its row's line inside its column (between the headers beside its own);
- a right-justified column's cells and header end within 0.5 pt of one another, so a text
  partly beyond the code page is measured as wide as it is drawn.
The page is rendered to PNG beside the PDF to be looked at.
Usage: check_mixed_pdf.py KELHOST OUT_DIR JOB"""
import html
import json
import pathlib
import re
import subprocess
import sys
import unicodedata

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from kelrun import run_kelhost  # noqa: E402

# What a reader adds around right-to-left text (embedding and marks), not the text's own.
DIRECTION_MARKS = dict.fromkeys(map(ord, "\u202a\u202b\u202c\u202d\u202e\u200e\u200f"))


def plain(text):
    return " ".join(unicodedata.normalize("NFC", text).translate(DIRECTION_MARKS).split())


def words_of(pdf):
    """(text, xMin, yMin, xMax, yMax) of every word pdftotext finds, as drawn."""
    shown = subprocess.run(["pdftotext", "-enc", "UTF-8", "-bbox-layout", str(pdf), "-"], capture_output=True,
                           text=True, check=True).stdout
    return [(plain(html.unescape(t)), float(a), float(b), float(c), float(d)) for a, b, c, d, t in re.findall(
        r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', shown)]


def is_rtl(text):
    return any(unicodedata.bidirectional(c) in ("R", "AL") for c in text)


def find(words, text, near_y=None):
    """The word box of a text (a right-to-left word as drawn, its characters left to right),
    on the line at near_y when given."""
    wanted = {plain(text)}
    if is_rtl(text):
        wanted.add(plain(text)[::-1])
    for w in words:
        if w[0] in wanted and (near_y is None or abs(w[4] - near_y) < 3):
            return w
    return None


def cell_texts(value):
    if isinstance(value, str):
        return value.split()
    return [value]


def main():
    kelhost, out, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    job = json.loads(job_path.read_text(encoding="utf-8"))
    table = job["procedures"][0]["output"][0]
    columns = table["columns"]
    pdf_name = next(d["file"] for d in job["destinations"] if d["name"] == "PDF")
    problems = []
    run_kelhost(kelhost, out / "run", job_path)
    pdf = out / "run" / pdf_name

    check = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        problems.append(f"qpdf --check: {check.returncode}\n{check.stdout}{check.stderr}")

    fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in fonts.splitlines()[2:] if line.strip()]
    faces = [r for r in rows if r[1:3] == ["CID", "TrueType"]]
    if not faces:
        problems.append(f"pdffonts lists no embedded face:\n{fonts}")
    for r in faces:
        if not re.fullmatch(r"[A-Z]{6}\+[\w-]+", r[0]) or r[4:7] != ["yes", "yes", "yes"]:
            problems.append(f"{r[0]} is not embedded, subset and mapped to Unicode:\n{fonts}")
    for r in rows:
        if r not in faces and r[1:3] != ["Type", "1"]:
            problems.append(f"pdffonts lists a font neither Type 1 nor an embedded face: {r}")

    text = subprocess.run(["pdftotext", "-enc", "UTF-8", "-layout", str(pdf), "-"], capture_output=True,
                          text=True, check=True).stdout
    flat = plain(text)
    wanted = job["titles"] + job["footnotes"] + table["titles"] + [c["header"] for c in columns]
    wanted += [v for row in table["rows"] for v in row if isinstance(v, str)]
    for item in wanted:
        if plain(item) not in flat:
            problems.append(f"pdftotext does not read {item!r} back")
    if "?" in flat:
        problems.append(f"pdftotext reads a '?': {flat}")

    # Each cell on its row's line, between the headers of the columns beside its own.
    words = words_of(pdf)
    anchor = find(words, columns[0]["header"])
    headers = [find(words, c["header"], anchor[4]) if anchor else None for c in columns]
    if None in headers:
        problems.append(f"headers not found: {[c['header'] for c, h in zip(columns, headers) if h is None]}")
    else:
        for row in table["rows"]:
            first = find(words, row[0])
            if first is None:
                problems.append(f"the row of {row[0]!r} is not found")
                continue
            for i, (column, value) in enumerate(zip(columns, row)):
                fmt = column.get("format")
                shown = [f"{value:.{fmt.split('.')[1]}f}"] if fmt and "." in fmt else cell_texts(value)
                left = headers[i - 1][3] if i > 0 else 0
                right = headers[i + 1][1] if i + 1 < len(headers) else 10000
                for part in shown:
                    w = find(words, str(part), first[4])
                    if w is None:
                        problems.append(f"{part!r} of the row {row[0]!r} is not on its line")
                    elif not (left < w[1] and w[3] < right):
                        problems.append(f"{part!r} of the row {row[0]!r} stands at {w[1]:.2f}-{w[3]:.2f}, outside "
                                        f"column {column['header']!r} ({left:.2f}-{right:.2f})")

        # Right-justified columns: every cell ends where the header ends.
        for i, column in enumerate(columns):
            if column.get("justify", "R" if column.get("type") == "numeric" else "L") != "R":
                continue
            ends = {column["header"]: headers[i][3]}
            for row in table["rows"]:
                first = find(words, row[0])
                fmt = column.get("format")
                last = (f"{row[i]:.{fmt.split('.')[1]}f}" if fmt and "." in fmt else cell_texts(row[i])[-1])
                w = find(words, str(last), first[4]) if first else None
                if w:
                    ends[str(row[i])] = w[3]
            if len(ends) != len(table["rows"]) + 1 or max(ends.values()) - min(ends.values()) > 0.5:
                problems.append(f"the right-justified column {column['header']!r} ends at {ends}")

    for old in out.glob("page-*.png"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "100", "-png", str(pdf), str(out / "page")], check=True)
    if problems:
        sys.exit("\n".join(problems))
    print(f"mixed scripts through PDF: {len(wanted)} texts read back")


if __name__ == "__main__":
    main()
