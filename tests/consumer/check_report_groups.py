#!/usr/bin/env python3
"""A report whose crossings hold groups. The rows are Region*(Product Channel) and Units; the
columns Year*(Sum Quarter*(Sum N)). The crossings of a group share the headings they have in
common: one Year heading over every column, each year over its Sum and its quarters, each
region over its products and its channels. The short alternative's heading (Sum beside
Quarter) spans the head rows of Quarter, its values and the statistics below them, and Units
spans both row heading columns. The job lists its cells last first, so that the headings are
not made in the order of the cells. With stacked rows, the printed class headings of each
alternative stand in their heading column.

Every heading and data cell is read back where it should be: from HTML through the table's
grid of row and column spans (after xmllint), from RTF row by row, and from PostScript
(ghostscript) and PDF (pdftotext) by their word boxes: each value on its row heading's line,
in the order of the data columns, under each of its column headings.

argv: kelhost, output directory, job."""
import html
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


# The layout: the row headings of each body row and the column headings of each data column,
# with the key that picks each one's cell from the job.
# A body row's printed headings are those of its line (a region's stands on its first line
# alone), its grid headings those that cover it.
ROWS = []
for region in ("East", "West"):
    for cls, values in (("Product", ("Apples", "Pears")), ("Channel", ("Shop", "Web"))):
        for v in values:
            ROWS.append(((region, v) if v == "Apples" else (v,), (region, v),
                         {"Region": region, cls: v}))
ROWS.append((("Units",), ("Units",), {}))
COLUMNS = []
for year in (2001, 2002):
    COLUMNS.append((("Year", str(year), "Sum"), ({"Year": year}, "Sum")))
    for quarter in ("Q1", "Q2"):
        for statistic in ("Sum", "N"):
            COLUMNS.append((("Year", str(year), "Quarter", quarter, statistic),
                            ({"Year": year, "Quarter": quarter}, statistic)))
# The head rows left to right: each heading with the data columns it spans.
HEAD = [
    [("Year", range(0, 10))],
    [("2001", range(0, 5)), ("2002", range(5, 10))],
    [("Sum", [0]), ("Quarter", range(1, 5)), ("Sum", [5]), ("Quarter", range(6, 10))],
    [("Q1", [1, 2]), ("Q2", [3, 4]), ("Q1", [6, 7]), ("Q2", [8, 9])],
    [(s, [c]) for c, s in zip((1, 2, 3, 4, 6, 7, 8, 9), ("Sum", "N") * 4)],
]


def expected_values(report):
    """The text of every data cell by body row and data column: the job's value in the
    statistic's format, the missing text where the job has no cell."""
    formats = {s["name"]: s for s in report["statistics"]}
    table = []
    for _, _, row_values in ROWS:
        line = []
        for _, (column_values, statistic) in COLUMNS:
            want = dict(row_values)
            want.update(column_values)
            found = [c for c in report["cells"]
                     if c["values"] == want and c.get("statistic", "Sum") == statistic]
            if not found:
                line.append(report.get("missing", "."))
                continue
            value = found[0]["value"]
            decimals = int(formats[statistic]["format"].split(".")[1] or 0)
            if formats[statistic].get("kind") == "count":
                decimals = 0
            line.append("%.*f" % (decimals, value))
        table.append(line)
    return table


def run(kelhost, job, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    path = os.path.join(out_dir, "job.json")
    with open(path, "w") as f:
        json.dump(job, f)
    r = subprocess.run([kelhost, path, "-o", out_dir], capture_output=True, text=True)
    if r.returncode != 0:
        fail("kelhost exited with %d: %s" % (r.returncode, r.stderr))
        return None
    return {d["name"]: os.path.join(out_dir, d["file"]) for d in job["destinations"]}


class Cells(html.parser.HTMLParser):
    """Every table row's cells: text, row span, column span."""

    def __init__(self):
        super().__init__()
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ["", int(a.get("rowspan", 1)), int(a.get("colspan", 1))]

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell:
            self.cell[0] = self.cell[0].strip()
            self.rows[-1].append(tuple(self.cell))
            self.cell = None

    def handle_data(self, data):
        if self.cell:
            self.cell[0] += data


def grid_of(rows):
    """The table's grid: each place holds the number of the cell that covers it."""
    grid, cells = {}, []
    for r, row in enumerate(rows):
        c = 0
        for text, rowspan, colspan in row:
            while (r, c) in grid:
                c += 1
            cells.append(text)
            for dr in range(rowspan):
                for dc in range(colspan):
                    grid[(r + dr, c + dc)] = len(cells) - 1
            c += colspan
    return grid, cells


def chain(grid, cells, places):
    """The texts of the cells over the places, each cell once."""
    seen = []
    for p in places:
        if p in grid and grid[p] not in seen:
            seen.append(grid[p])
    return tuple(cells[i] for i in seen)


def check_html(path, values):
    r = subprocess.run(["xmllint", "--html", "--noout", path], capture_output=True, text=True)
    if r.returncode != 0:
        fail("xmllint --html %s: %s" % (path, r.stderr.strip()))
    parser = Cells()
    with open(path) as f:
        parser.feed(f.read())
    grid, cells = grid_of([row for row in parser.rows if row])
    heads, stubs = len(HEAD), 2
    if chain(grid, cells, [(0, 0)]) != ("Where",):
        fail("HTML: the box reads %r" % (chain(grid, cells, [(0, 0)]),))
    for j, (headings, _) in enumerate(COLUMNS):
        got = chain(grid, cells, [(r, stubs + j) for r in range(heads)])
        if got != headings:
            fail("HTML: data column %d is headed %r, not %r" % (j, got, headings))
    for i, (_, headings, _) in enumerate(ROWS):
        row = heads + i
        got = chain(grid, cells, [(row, c) for c in range(stubs)])
        if got != headings:
            fail("HTML: body row %d is headed %r, not %r" % (i, got, headings))
        data = [cells[grid[(row, stubs + j)]] if (row, stubs + j) in grid else None
                for j in range(len(COLUMNS))]
        if data != values[i]:
            fail("HTML: body row %d reads %r, not %r" % (i, data, values[i]))


def check_rtf(path, values):
    with open(path, errors="replace") as f:
        text = f.read()
    rows = []
    for row in text.split("\\row"):
        cells = [re.sub(r"\\[a-z]+-?\d* ?|[{}]", "", c).split("\n")[-1].strip()
                 for c in re.findall(r"((?:[^\\]|\\[^c]|\\c(?!ell))*)\\cell", row)]
        if any(cells):
            rows.append([c for c in cells if c])
    want = [["Where"] + [h for h, _ in HEAD[0]]] + [[h for h, _ in line] for line in HEAD[1:]]
    want += [list(headings) + values[i] for i, (headings, _, _) in enumerate(ROWS)]
    if rows[:len(want)] != want:
        fail("RTF: the rows read %r, not %r" % (rows, want))


def words_of(pdf):
    r = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True)
    if r.returncode != 0:
        fail("pdftotext -bbox %s: %s" % (pdf, r.stderr.strip()))
        return []
    return [(html.unescape(t), float(x0), float(y0), float(x1), float(y1))
            for x0, y0, x1, y1, t in re.findall(
                r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>',
                r.stdout)]


def lines_of(words):
    """The words by line (close tops), each line left to right, lines top to bottom."""
    lines = []
    for w in sorted(words, key=lambda w: (w[2], w[1])):
        if lines and abs(lines[-1][0][2] - w[2]) < 2:
            lines[-1].append(w)
        else:
            lines.append([w])
    return [sorted(line, key=lambda w: w[1]) for line in lines]


def middle(w):
    return (w[1] + w[3]) / 2


def check_printed(path, what, values):
    work = tempfile.mkdtemp(prefix="kel_groups_")
    try:
        pdf = path
        if what == "PostScript":
            r = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                                "-sOutputFile=-", path], capture_output=True, text=True,
                               errors="replace")
            flat = "".join(r.stdout.split())
            for i, (headings, _, _) in enumerate(ROWS):
                piece = "".join(headings) + "".join(values[i])
                if piece not in flat:
                    fail("%s: txtwrite has no row %r in %r" % (what, piece, flat))
            pdf = os.path.join(work, "ps.pdf")
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-sOutputFile=" + pdf, path], capture_output=True)
        words = words_of(pdf)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    lines = lines_of(words)
    start = next((n for n, line in enumerate(lines) if line[0][0] == "Where"), None)
    if start is None:
        fail("%s: no line begins with the box label: %r" % (what, [[w[0] for w in l] for l in lines]))
        return
    head = lines[start:start + len(HEAD)]
    body = lines[start + len(HEAD):start + len(HEAD) + len(ROWS)]
    # The body: each row's headings, then its values, on one line.
    for i, (headings, _, _) in enumerate(ROWS):
        texts = [w[0] for w in body[i]] if i < len(body) else []
        if texts != list(headings) + values[i]:
            fail("%s: body row %d reads %r, not %r" % (what, i, texts, list(headings) + values[i]))
            return
    # The data columns' extents, from their values.
    extents = []
    for j in range(len(COLUMNS)):
        boxes = [line[len(line) - len(COLUMNS) + j] for line in body]
        extents.append((min(b[1] for b in boxes), max(b[3] for b in boxes)))
    for j in range(1, len(extents)):
        if extents[j][0] <= extents[j - 1][1]:
            fail("%s: data columns %d and %d overlap" % (what, j - 1, j))
    # The head rows: each heading on its line, centred over the data columns it spans and
    # over no other.
    head[0] = [w for w in head[0] if w[0] != "Where"]
    for n, line in enumerate(HEAD):
        texts = [w[0] for w in head[n]]
        if texts != [h for h, _ in line]:
            fail("%s: head row %d reads %r, not %r" % (what, n + 1, texts, [h for h, _ in line]))
            continue
        for word, (text, spanned) in zip(head[n], line):
            left, right = extents[min(spanned)][0], extents[max(spanned)][1]
            if not left - 4 <= middle(word) <= right + 4:
                fail("%s: %s in head row %d is centred at x %.1f, outside its columns %r (%.1f to %.1f)"
                     % (what, text, n + 1, middle(word), list(spanned), left, right))
    # The short alternative's Sum spans the head rows below it: nothing under it.
    for n in range(3, len(HEAD)):
        for w in head[n]:
            for j in (0, 5):
                if extents[j][0] <= middle(w) <= extents[j][1]:
                    fail("%s: %s in head row %d stands under the spanning Sum of column %d"
                         % (what, w[0], n + 1, j))
    # Units spans both row heading columns: its middle between a region's and a product's.
    east, apples, units = body[0][0], body[0][1], body[-1][0]
    if not middle(east) < middle(units) < middle(apples):
        fail("%s: Units, centred at x %.1f, does not span the row headings (%s at %.1f, %s at %.1f)"
             % (what, middle(units), east[0], middle(east), apples[0], middle(apples)))


def check_stacked(path, what):
    """With stacked rows each alternative's class heading stands on a row of its own, in the
    heading column of the values it heads (left of the data, centred as they are)."""
    work = tempfile.mkdtemp(prefix="kel_groups_")
    try:
        pdf = path
        if what == "PostScript":
            pdf = os.path.join(work, "ps.pdf")
            subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                            "-sOutputFile=" + pdf, path], capture_output=True)
        words = words_of(pdf)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    found = {t: [w for w in words if w[0] == t] for t in ("Product", "Channel", "Apples", "Shop", "101.00")}
    if len(found["Product"]) != 2 or len(found["Channel"]) != 2 or not found["101.00"]:
        fail("%s stacked: the class headings read %r" % (what, found))
        return
    data_left = found["101.00"][0][1]
    for heading, value in (("Product", "Apples"), ("Channel", "Shop")):
        for w in found[heading]:
            if w[3] >= data_left or abs(middle(w) - middle(found[value][0])) > 2:
                fail("%s stacked: %s at x %.1f to %.1f is not in the heading column of %s (middle %.1f)"
                     % (what, heading, w[1], w[3], value, middle(found[value][0])))


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    with open(job_path) as f:
        job = json.load(f)
    values = expected_values(job["procedures"][0]["output"][0])
    files = run(kelhost, job, os.path.join(out_dir, "groups"))
    if not files:
        return
    check_html(files["HTML"], values)
    check_rtf(files["RTF"], values)
    check_printed(files["PS"], "PostScript", values)
    check_printed(files["PDF"], "PDF", values)
    job["procedures"][0]["output"][0]["stacked_rows"] = True
    files = run(kelhost, job, os.path.join(out_dir, "stacked"))
    if not files:
        return
    check_stacked(files["PS"], "PostScript")
    check_stacked(files["PDF"], "PDF")


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
