"""Runs kelhost on a job whose table has headings three rows deep (so later head rows start
on, pass over and end on columns that a heading above still covers) through every shipped
tagset but LaTeX, and reads each file back with its reader: xmllint and xml.etree for XML
and WML, Python's csv for CSV, headless Chromium for both HTML tagsets. In every one, every
row of the table must cover each column exactly once, and the cells must stand in the
columns the job put them in. Carriage returns in the values must come back as written.

argv: kelhost, output directory, job file."""
import csv
import io
import json
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun
from check_html import chromium, elements

# The table as a reader must see it, a covered place being None: the head rows, the data
# rows, the foot row.
COLUMNS = 4


def expected_rows(job):
    table = job["procedures"][0]["output"][0]
    h = [c["header"] for c in table["columns"]]
    rows = [["All", "", "", ""],
            [h[0], "Sides", "", h[3]],
            [None, h[1], "Inner", None],
            [None, None, h[2], None]]
    rows += [list(r) for r in table["rows"]]
    rows.append(["Foot", "", "", ""])
    return rows


def place(rows_of_cells):
    """Each row's cells, each given as (first column or None, column span, row span, text),
    placed in a grid the way a table reader does: a cell without a column takes the first
    place its row leaves free. Answers the grid (None where a cell from above reaches down)
    and the problems: a place taken twice or left empty."""
    problems = []
    grid = [[False] * COLUMNS for _ in rows_of_cells]
    texts = [[None] * COLUMNS for _ in rows_of_cells]
    for r, cells in enumerate(rows_of_cells):
        cursor = 0
        for first, colspan, rowspan, text in cells:
            if first is None:
                while cursor < COLUMNS and grid[r][cursor]:
                    cursor += 1
                first = cursor
            for dr in range(rowspan):
                for dc in range(colspan):
                    rr, cc = r + dr, first + dc
                    if rr >= len(grid) or cc >= COLUMNS:
                        problems.append(f"row {r + 1}: {text!r} reaches past the table")
                        continue
                    if grid[rr][cc]:
                        problems.append(f"row {rr + 1}, column {cc + 1} is taken twice")
                    grid[rr][cc] = True
                    if dr == 0:
                        texts[rr][cc] = text if dc == 0 else ""
            cursor = first + colspan
        for c in range(COLUMNS):
            if not grid[r][c]:
                problems.append(f"row {r + 1}, column {c + 1} is left empty")
    return texts, problems


def check_xml(out_dir, want):
    path = out_dir / "grid.xml"
    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(path)],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        return [f"xmllint refuses grid.xml:\n{lint.stderr}"]
    rows = []
    for row in ET.parse(path).getroot().iter("row"):
        rows.append([(int(c.get("column")) - 1, int(c.get("colspan", "1")),
                      int(c.get("rowspan", "1")), c.text or "") for c in row.findall("cell")])
    return compare("XML", rows, want)


def check_wml(out_dir, want):
    path = out_dir / "grid.wml"
    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(path)],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        return [f"xmllint refuses grid.wml:\n{lint.stderr}"]
    table = ET.parse(path).getroot().find(".//table")
    if table is None or table.get("columns") != str(COLUMNS):
        return [f"WML: no table of {COLUMNS} columns"]
    # WML has no spans: a reader places cells by count.
    rows = [[(None, 1, 1, "\n".join([td.text or ""] + [br.tail or "" for br in td]))
             for td in tr.findall("td")] for tr in table.findall("tr")]
    return compare("WML", rows, [[t or "" for t in r] for r in want])


def check_csv(out_dir, want):
    text = (out_dir / "grid.csv").read_bytes().decode("latin-1")
    records = [r for r in csv.reader(io.StringIO(text, newline="")) if r]
    # The procedure's title record may stand first; the table's records follow.
    records = records[-len(want):]
    rows = [[(None, 1, 1, field) for field in record] for record in records]
    # A field stands for its column, the empty one under a heading from above too.
    return compare("CSV", rows, [[t or "" for t in r] for r in want])


def check_html(out_dir, name, want):
    dom, console = chromium(str(out_dir / name))
    if dom is None:
        return [f"{name}: " + "; ".join(console)]
    rows = []
    for _, attrs, text, _, row in elements(dom, ("td", "th")):
        while len(rows) < row:
            rows.append([])
        rows[row - 1].append((None, int(attrs.get("colspan") or 1),
                              int(attrs.get("rowspan") or 1),
                              " ".join(text.replace("\xa0", " ").split())))
    problems = [f"{name}: chromium: {line}" for line in console]
    # A browser shows a line end of a cell as a blank.
    shown = [[None if t is None else " ".join(t.split()) for t in r] for r in want]
    return problems + compare(name, rows, shown)


def compare(reader, rows, want):
    if len(rows) != len(want):
        return [f"{reader}: {len(rows)} rows read, expected {len(want)}: {rows!r}"]
    texts, problems = place(rows)
    problems = [f"{reader}: {p}" for p in problems]
    for r, (got, wanted) in enumerate(zip(texts, want)):
        for c, (g, w) in enumerate(zip(got, wanted)):
            if w is not None and g != w:
                problems.append(f"{reader}: row {r + 1}, column {c + 1} reads {g!r}, "
                                f"expected {w!r}")
    return problems


def self_check():
    """The grid check finds a row that lacks a cell and one whose cells moved left."""
    want = [["a", "b"]]
    global COLUMNS
    saved, COLUMNS = COLUMNS, 2
    try:
        short = compare("self", [[(None, 1, 1, "a")]], want)
        shifted = compare("self", [[(1, 1, 1, "a"), (None, 1, 1, "b")]], want)
    finally:
        COLUMNS = saved
    return [] if short and shifted else ["the grid check is blind to a short or shifted row"]


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    want = expected_rows(job)
    failures = self_check()
    failures += check_xml(out_dir, want)
    failures += check_wml(out_dir, want)
    failures += check_csv(out_dir, want)
    for name in ("grid.html", "plain.html"):
        failures += check_html(out_dir, name, want)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
