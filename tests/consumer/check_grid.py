"""Runs kelhost on a job whose table has headings three rows deep (so later head rows start
on, pass over and end on columns that a heading above still covers) through every shipped
tagset, and reads each file back with its reader: xmllint and xml.etree for XML and WML,
Python's csv for CSV, headless Chromium for both HTML tagsets, pdflatex and pdftotext for
LaTeX. In every one, every row of the table must cover each column exactly once, and the
cells must stand in the columns the job put them in. Carriage returns in the values must come back as written.

argv: kelhost, output directory, job file."""
import csv
import io
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import kelrun
from check_html import chromium, elements
from check_latex import compile_tex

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
    # The cell texts are compared with their lines (a <br> in HTML) joined by blanks.
    shown = [[None if t is None else " ".join(t.split()) for t in r] for r in want]
    return problems + compare(name, rows, shown)


def latex_lines(pdf):
    """The PDF's words as pdftotext places them, grouped into lines from top to bottom, the
    words of a line that stand a blank apart joined into one text: each a (left, right,
    text) triple."""
    r = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True, text=True)
    words = re.findall(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" '
                       r'yMax="[0-9.]+">([^<]*)</word>', r.stdout)
    lines = {}
    for left, top, right, text in words:
        lines.setdefault(round(float(top)), []).append((float(left), float(right), text))
    joined = []
    for top in sorted(lines):
        texts = []
        for left, right, text in sorted(lines[top]):
            if texts and left - texts[-1][1] < 6:
                texts[-1] = (texts[-1][0], right, texts[-1][2] + " " + text)
            else:
                texts.append((left, right, text))
        joined.append(texts)
    return joined


def latex_cells(want):
    """The cells a reader must find in each row: (text, first column, last column), a heading
    reaching over the empty places that follow it. A text's line end is a line break: the row
    holds its first line, and its further lines follow on lines of their own."""
    rows = []
    for r in want:
        cells = []
        for c, text in enumerate(r):
            if text:
                cells.append([" ".join(text.split("\n")[0].split()), c, c])
            elif text == "" and cells:
                cells[-1][2] = c
        rows.append(cells)
    return rows


def check_latex_grid(lines, want, spans):
    """The table's lines, from the one that starts it, must hold the wanted cells in order.
    LaTeX draws no cell of its own, so a cell's column is where it stands: every left-set
    cell of one column starts at one edge, the edges grow from left to right, and a centred
    heading stands within the columns it spans."""
    cells = latex_cells(want)
    first = next((i for i, line in enumerate(lines) if line and line[0][2] == cells[0][0][0]),
                 None)
    if first is None:
        return [f"LaTeX: no line starts with {cells[0][0][0]!r}"]
    further = {" ".join(part.split()) for r in want for text in r if text
               for part in text.split("\n")[1:]}
    got = [line for line in lines[first:]
           if not (line and all(t in further for _, _, t in line))][:len(cells)]
    broken = [t for t in further
              if not any([w for _, _, w in line] == [t] for line in lines[first:])]
    if broken:
        return [f"LaTeX: {broken!r} do not stand on lines of their own"]
    problems = []
    edges = [set() for _ in range(COLUMNS)]
    placed = []
    for r, (line, wanted) in enumerate(zip(got, cells)):
        texts = [t for _, _, t in line]
        if texts != [t for t, _, _ in wanted]:
            problems.append(f"LaTeX: row {r + 1} reads {texts!r}, expected "
                            f"{[t for t, _, _ in wanted]!r}")
            continue
        for (left, right, text), (_, lo, hi) in zip(line, wanted):
            if text in spans:
                placed.append((text, (left + right) / 2, lo, hi))
            else:
                edges[lo].add(round(left))
    if problems:
        return problems
    if any(len(e) != 1 for e in edges):
        return [f"LaTeX: a column's cells start at different places: {edges!r}"]
    lefts = [min(e) for e in edges]
    if lefts != sorted(set(lefts)):
        return [f"LaTeX: the columns' edges do not grow from left to right: {lefts!r}"]
    bounds = lefts + [float("inf")]
    for text, middle, lo, hi in placed:
        if not bounds[lo] <= middle <= bounds[hi + 1]:
            problems.append(f"LaTeX: {text!r} stands outside columns {lo + 1} to {hi + 1}")
    return problems


def check_latex(out_dir, want, spans):
    with tempfile.TemporaryDirectory() as work:
        pdf = compile_tex(str(out_dir / "grid.tex"), work)
        return check_latex_grid(latex_lines(pdf), want, spans)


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
    # The LaTeX reading: a row whose cells moved one column left, and a heading set outside
    # the columns it spans.
    lines = [[(10, 15, "a"), (50, 55, "b")], [(10, 15, "c"), (50, 55, "d")]]
    moved = [lines[0], [(10, 15, "c"), (10, 15, "d")]]
    try:
        short = compare("self", [[(None, 1, 1, "a")]], want)
        shifted = compare("self", [[(1, 1, 1, "a"), (None, 1, 1, "b")]], want)
        latex_sees = (not check_latex_grid(lines, [["a", "b"], ["c", "d"]], set())
                      and check_latex_grid(moved, [["a", "b"], ["c", "d"]], set())
                      and not check_latex_grid([[(25, 35, "h")]] + lines,
                                               [["h", ""], ["a", "b"], ["c", "d"]], {"h"})
                      and check_latex_grid([[(0, 8, "h")]] + lines,
                                           [["", "h"], ["a", "b"], ["c", "d"]], {"h"}))
    finally:
        COLUMNS = saved
    if short and shifted and latex_sees:
        return []
    return ["the grid check is blind to a short or shifted row"]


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
    spans = {span["text"] for span in job["procedures"][0]["output"][0]["spans"]}
    failures += check_latex(out_dir, want, spans)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
