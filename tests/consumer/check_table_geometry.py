"""Where a printed table's texts and rules land. kelhost prints a demographics table (a stub of
two columns, headers spanning three levels, n (%) values, titles, footnotes, two by-groups)
and the sample job through PDF, PS (made a PDF by ps2pdf) and PCL (read by the tests' PCL
decoder). The word boxes (`pdftotext -bbox-layout`) and the rules (the filled rectangles of
the page's content stream) must show a table as a reader expects it:
- every rule continuous: each row's rules reach from the table's left edge to its right one,
  and each column edge runs from the top of the body to its bottom without a gap;
- every cell's text inside its cell, clear of the rules by the padding, so that no two cells
  of a row overlap;
- a spanning header centred over exactly the columns it spans (its cell's edges are theirs);
- right-justified values ending at one x per column, the cell's right edge less its padding;
- a head cell that spans rows (a column header below no spanning header, or below one that
  spans fewer rows than the head has) one box without rules across it, its text placed by the
  style's vertical justification, at the top by default, as RTF and HTML place it;
- no value broken over lines when it fits.
Usage: check_table_geometry.py KELHOST OUT_DIR CASE [JOB]; CASE is demographics, sample,
vjust (the demographics head under styles whose headers stand in the middle and at the bottom
of their cells) or unbroken (a long table laid out in batches, and a table too wide for the
page)."""
import json
import pathlib
import re
import subprocess
import sys
import zlib

from kelrun import run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

PADDING = 3.0      # the default style's cellpadding, in points
NEAR = 1.0         # how far two edges or ends may differ and still be one, in points

STUB = ["Characteristic", "Statistic"]
WIDE_GROUPS = 16
GROUPS = ["Placebo", "10 mg", "20 mg", "Drug B"]


def demographics_job(rows, destinations=None):
    """A clinical demographics table: "Treatment Group" over Placebo and Active, "Active"
    over Drug A and Drug B, "Drug A" over its 10 mg and 20 mg columns; n (%) values
    right-justified, a centred statistic column and a numeric total."""
    columns = [{"header": "Characteristic", "id": True},
               {"header": "Statistic", "id": True, "justify": "C"}]
    columns += [{"header": g, "justify": "R"} for g in GROUPS]
    columns.append({"header": "Total", "type": "numeric", "format": "6.1"})
    spans = [{"text": "Drug A", "first": 3, "last": 4},
             {"text": "Active", "first": 3, "last": 5},
             {"text": "Treatment Group", "first": 2, "last": 5}]
    body = []
    for i in range(rows):
        n = [(7 * i + 3 * k) % 97 + 1 for k in range(len(GROUPS))]
        cells = [f"{v} ({100.0 * v / 120:.1f})" for v in n]
        body.append([f"Characteristic {i + 1}" if i % 3 == 0 else "", "n (%)"] + cells +
                    [sum(n) / 4.0])
    table = {"kind": "table", "name": "Demog", "label": "Demographics",
             "titles": ["Table 14.1.1 Demographic characteristics"],
             "footnotes": ["Percentages are of the group's subjects"],
             "columns": columns, "spans": spans, "rows": body}
    groups = []
    for site in ("North", "South"):
        groups.append({"kind": "by_group", "byline": f"Site={site}", "label": site,
                       "output": [dict(table)]})
    return {"options": {"BYLINE": True},
            "titles": ["Study KEL-001", "Safety population"],
            "footnotes": ["Program: demog.sas", "Data cut-off 2026-01-01"],
            "destinations": destinations or [
                {"name": "PDF", "file": "demog.pdf"},
                {"name": "PS", "file": "demog.ps"},
                {"name": "PCL", "file": "demog.pcl"},
                {"name": "RTF", "file": "demog.rtf"}],
            "procedures": [{"name": "REPORT", "output": groups}]}


# ---- what a PDF page shows

def words(pdf):
    """Per page, the words with their boxes (text, x0, y0, x1, y1), y from the page's top."""
    shown = subprocess.run(["pdftotext", "-bbox-layout", str(pdf), "-"], capture_output=True,
                           text=True, check=True).stdout
    pages = []
    for page in shown.split("<page ")[1:]:
        height = float(re.search(r'height="([^"]*)"', page).group(1))
        found = re.findall(r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">'
                           r'([^<]*)</word>', page)
        pages.append(([(t.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
                        .replace("&quot;", '"').replace("&apos;", "'"), float(a), float(b), float(c), float(d))
                       for a, b, c, d, t in found], height))
    return pages


def multiply(a, b):
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def streams(data):
    """The content streams of a PDF, in page order as far as a plain reading finds them:
    every stream of the file, inflated where it is flate-encoded."""
    out = []
    for m in re.finditer(rb"<<(.*?)>>\s*stream\r?\n", data, re.S):
        head = m.group(1)
        length = re.search(rb"/Length (\d+)(?! \d+ R)", head)
        start = m.end()
        end = start + int(length.group(1)) if length else data.index(b"endstream", start)
        body = data[start:end]
        if b"/FlateDecode" in head:
            try:
                body = zlib.decompress(body)
            except zlib.error:
                continue
        out.append((head, body))
    return out


def page_rectangles(pdf):
    """Per page, the filled rectangles (x0, y0, x1, y1) in points from the page's top left,
    as the page's content streams draw them: `re` operators under the current matrix."""
    data = pathlib.Path(pdf).read_bytes()
    qpdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(pdf), "-"],
                          capture_output=True)
    if qpdf.returncode in (0, 3):
        data = qpdf.stdout
    # qdf lists each page's content stream after a "%% Contents for page N" comment.
    pages = []
    for part in re.split(rb"%% Contents for page \d+\n", data)[1:]:
        m = re.search(rb"stream\r?\n(.*?)endstream", part, re.S)
        pages.append(rectangles_of(m.group(1).decode("latin-1")) if m else [])
    return pages


def rectangles_of(content):
    ctm = [1, 0, 0, 1, 0, 0]
    stack = []
    operands = []
    out = []
    for token in re.findall(r"\((?:\\.|[^\\)])*\)|<[^>]*>|\[[^\]]*\]|/?[^\s()<>\[\]/]+", content):
        if re.fullmatch(r"[-+]?(\d+\.?\d*|\.\d+)", token):
            operands.append(float(token))
            continue
        if token == "q":
            stack.append(ctm)
        elif token == "Q":
            ctm = stack.pop() if stack else [1, 0, 0, 1, 0, 0]
        elif token == "cm" and len(operands) >= 6:
            ctm = multiply(operands[-6:], ctm)
        elif token == "re" and len(operands) >= 4:
            x, y, w, h = operands[-4:]
            xs = [x * ctm[0] + y * ctm[2] + ctm[4], (x + w) * ctm[0] + (y + h) * ctm[2] + ctm[4]]
            ys = [x * ctm[1] + y * ctm[3] + ctm[5], (x + w) * ctm[1] + (y + h) * ctm[3] + ctm[5]]
            out.append((min(xs), min(ys), max(xs), max(ys)))
        operands = []
    return out


class Page:
    """A printed page: its words and its rules, y growing downwards, in points."""

    def __init__(self, words_, rules, height):
        self.words = words_
        flipped = [(x0, height - y1, x1, height - y0) for x0, y0, x1, y1 in rules]
        self.vertical = [r for r in flipped if r[2] - r[0] < 2.5 and r[3] - r[1] >= 2.5]
        self.horizontal = [r for r in flipped if r[3] - r[1] < 2.5 and r[2] - r[0] >= 2.5]

    def find(self, text, after=None):
        """The boxes of each place the words of `text` stand one after another on a line."""
        parts = text.split()
        found = []
        for i in range(len(self.words) - len(parts) + 1):
            run = self.words[i:i + len(parts)]
            if [w[0] for w in run] == parts and max(w[2] for w in run) - min(w[2] for w in run) < 1:
                found.append((text, min(w[1] for w in run), min(w[2] for w in run),
                              max(w[3] for w in run), max(w[4] for w in run)))
        return found

    def in_cell(self, text):
        """The first place `text` stands in a cell (a title may hold the same words), and that
        cell's edges; (None, None) when it is not found, (a place, None) when it is in no cell."""
        found = self.find(text)
        for f in found:
            cell = self.cell_of(f)
            if cell:
                return f, cell
        return (found[0] if found else None), None

    def cell_of(self, box):
        """The edges of the cell a text stands in: the nearest vertical rules left and right
        of it that reach over its middle, and the horizontal rules above and below it."""
        _, x0, y0, x1, y1 = box
        ym, xm = (y0 + y1) / 2, (x0 + x1) / 2
        lefts = [r[2] for r in self.vertical if r[1] <= ym <= r[3] and r[2] <= xm]
        rights = [r[0] for r in self.vertical if r[1] <= ym <= r[3] and r[0] >= xm]
        tops = [r[3] for r in self.horizontal if r[0] <= xm <= r[2] and r[3] <= ym]
        bottoms = [r[1] for r in self.horizontal if r[0] <= xm <= r[2] and r[1] >= ym]
        if not (lefts and rights and tops and bottoms):
            return None
        return max(lefts), min(rights), max(tops), min(bottoms)


def union_gaps(segments, start, end):
    """The parts of [start, end] that no segment covers, longer than half a point."""
    gaps = []
    at = start
    for a, b in sorted(segments):
        if a > at + 0.5:
            gaps.append((at, min(a, end)))
        at = max(at, b)
        if at >= end:
            break
    if at < end - 0.5:
        gaps.append((at, end))
    return [g for g in gaps if g[1] - g[0] > 0.5]


def table_problems(label, page, columns, spans, right_columns, centred_columns, values):
    """The checks on one page of a table. `columns` are the texts of the column headers in
    order, `spans` (text, first, last) the spanning headers, `right_columns` and
    `centred_columns` the indexes of the columns justified right and centred, `values` the
    body's texts per column (each must be found whole on one line)."""
    problems = []
    # The column's edges: those of its header's cell.
    edges = []
    for text in columns:
        found, cell = page.in_cell(text)
        if not cell:
            problems.append(f"{label}: the header {text!r} is {'not in a cell' if found else 'not found'}")
            return problems
        edges.append(cell)
    for i in range(len(edges) - 1):
        if abs(edges[i][1] - edges[i + 1][0]) > 2.5:
            problems.append(f"{label}: columns {columns[i]!r} and {columns[i + 1]!r} do not meet "
                            f"({edges[i][1]:.2f} and {edges[i + 1][0]:.2f})")
    # Spanning headers: a cell with its columns' outer edges, the text in its middle.
    for text, first, last in spans:
        found, cell = page.in_cell(text)
        if not cell:
            problems.append(f"{label}: the spanning header {text!r} is {'not in a cell' if found else 'not found'}")
            continue
        left, right = edges[first][0], edges[last][1]
        if abs(cell[0] - left) > NEAR or abs(cell[1] - right) > NEAR:
            problems.append(f"{label}: {text!r} stands in a cell from {cell[0]:.2f} to {cell[1]:.2f}, "
                            f"its columns run from {left:.2f} to {right:.2f}")
        middle = (found[1] + found[3]) / 2
        if abs(middle - (left + right) / 2) > 3:
            problems.append(f"{label}: {text!r} is centred at {middle:.2f}, its columns at "
                            f"{(left + right) / 2:.2f}")
    # Body values: whole on a line, inside their column clear of its rules; right-justified
    # ones end at the column's edge less the padding, centred ones in its middle.
    ends = {}
    for column, texts in values.items():
        left, right = edges[column][0], edges[column][1]
        for text in texts:
            found = [f for f in page.find(text) if left - NEAR <= f[1] and f[3] <= right + NEAR]
            if not found:
                problems.append(f"{label}: {text!r} is not found whole in the column of {columns[column]!r}")
                continue
            for f in found:
                if f[1] < left + PADDING - NEAR or f[3] > right - PADDING + NEAR:
                    problems.append(f"{label}: {text!r} ({f[1]:.2f} to {f[3]:.2f}) is not clear of the "
                                    f"column's rules at {left:.2f} and {right:.2f} by the padding")
                if column in right_columns:
                    ends.setdefault(column, set()).add(round(f[3], 1))
                    if abs(f[3] - (right - PADDING)) > 2:
                        problems.append(f"{label}: the right-justified {text!r} ends at {f[3]:.2f}, "
                                        f"not at the column's edge less the padding ({right - PADDING:.2f})")
                if column in centred_columns and abs((f[1] + f[3]) / 2 - (left + right) / 2) > 2:
                    problems.append(f"{label}: the centred {text!r} is not in its column's middle")
    for column, xs in ends.items():
        if max(xs) - min(xs) > NEAR:
            problems.append(f"{label}: the values of {columns[column]!r} end at {sorted(xs)}, not at one x")
    # Continuous rules: each column edge from the body's first row to its last, and every
    # horizontal rule of the body from the table's left edge to its right one.
    body = [f for column, texts in values.items() for t in texts for f in page.find(t)]
    if body:
        top = min(f[2] for f in body) - PADDING
        bottom = max(f[4] for f in body) + PADDING
        for x in sorted({e[0] for e in edges} | {edges[-1][1]}):
            segments = [(r[1], r[3]) for r in page.vertical if r[0] - NEAR <= x <= r[2] + NEAR]
            for gap in union_gaps(segments, top, bottom):
                problems.append(f"{label}: the column edge at x {x:.2f} has a gap from y {gap[0]:.2f} to {gap[1]:.2f}")
        rows = sorted({round(r[1], 1) for r in page.horizontal if top - 2 * PADDING <= r[1] <= bottom + PADDING})
        for y in rows:
            segments = [(r[0], r[2]) for r in page.horizontal if abs(r[1] - y) < 0.2]
            for gap in union_gaps(segments, edges[0][0], edges[-1][1]):
                problems.append(f"{label}: the rule at y {y:.2f} has a gap from x {gap[0]:.2f} to {gap[1]:.2f}")
    return problems


def head_problems(label, page, columns, spans, vjust="top"):
    """The head's cells that span rows. A column header reaches from the spanning header
    nearest above it (the head's top when none is) down to the head's bottom as one box: no
    horizontal rule crosses it, and its text stands in the box as the topmost spanning
    header's text stands in its one-row cell, by the style's vertical justification (`vjust`
    of the Header element: at the top, in the middle or at the bottom, as RTF and HTML place
    it). At the top, the stub headers stand level with that spanning header."""
    problems = []
    boxes = {}
    for text in list(columns) + [s[0] for s in spans]:
        found, cell = page.in_cell(text)
        if not cell:
            return [f"{label}: the header {text!r} is {'not in a cell' if found else 'not found'}"]
        boxes[text] = (found, cell)
    head_top = min(boxes[s[0]][1][2] for s in spans)
    head_bottom = max(boxes[c][1][3] for c in columns)
    topmost = min(spans, key=lambda s: boxes[s[0]][1][2])[0]

    def placed(found, top, bottom):
        """Where a text stands in a box from top to bottom, as its justification measures it."""
        if vjust == "top":
            return found[2] - top
        if vjust == "bottom":
            return bottom - found[4]
        return (found[2] + found[4]) / 2 - (top + bottom) / 2

    found, cell = boxes[topmost]
    reference = placed(found, cell[2], cell[3])
    for k, text in enumerate(columns):
        over = [s for s in spans if s[1] <= k <= s[2]]
        top = boxes[min(over, key=lambda s: s[2] - s[1])[0]][1][3] if over else head_top
        found, (left, right, cell_top, cell_bottom) = boxes[text]
        if abs(cell_top - top) > NEAR or abs(cell_bottom - head_bottom) > NEAR:
            problems.append(f"{label}: the header {text!r} stands in a cell from y {cell_top:.2f} to "
                            f"{cell_bottom:.2f}, not in one box from {top:.2f} to the head's bottom "
                            f"{head_bottom:.2f}")
        crossing = [r for r in page.horizontal
                    if r[0] < right - NEAR and r[2] > left + NEAR and top + NEAR < r[1] and r[3] < head_bottom - NEAR]
        if crossing:
            problems.append(f"{label}: {len(crossing)} rules cross the box of {text!r} "
                            f"(at y {sorted({round(r[1], 2) for r in crossing})})")
        at = placed(found, top, head_bottom)
        if abs(at - reference) > NEAR:
            problems.append(f"{label}: {text!r} stands {at:.2f} from its box's {vjust}, not as "
                            f"{topmost!r} stands in its cell ({reference:.2f})")
    return problems


def pdf_pages(pdf):
    shown = words(pdf)
    rules = page_rectangles(pdf)
    if len(rules) != len(shown):
        sys.exit(f"{pdf}: {len(shown)} pages of text, {len(rules)} of content")
    return [Page(w, r, h) for (w, h), r in zip(shown, rules)]


def ps_to_pdf(ps, out_dir):
    pdf = out_dir / (ps.stem + "-ps.pdf")
    subprocess.run(["ps2pdf", str(ps), str(pdf)], check=True, capture_output=True)
    return pdf


def demographics_problems(label, pages, job):
    table = job["procedures"][0]["output"][0]["output"][0]
    columns = [c["header"] for c in table["columns"]]
    spans = [(s["text"], s["first"], s["last"]) for s in table["spans"]]
    rows = table["rows"]
    problems = []
    seen = 0
    for number, page in enumerate(pages, 1):
        if not page.find("Treatment Group"):
            continue
        seen += 1
        on_page = [r for r in rows if page.find(r[2]) and page.find(r[3])]
        values = {k: sorted({r[k] for r in on_page}) for k in range(2, 6)}
        values[1] = ["n (%)"]
        values[6] = sorted({f"{r[6]:.1f}" for r in on_page})
        problems += table_problems(f"{label} page {number}", page, columns, spans,
                                   right_columns={2, 3, 4, 5, 6}, centred_columns={1}, values=values)
        problems += head_problems(f"{label} page {number}", page, columns, spans)
    # The table's own footnote stands clear of its bottom rule, as RTF leaves it: a blank line
    # at least between the rule and the footnote's text.
    note = table["footnotes"][0]
    for number, page in enumerate(pages, 1):
        for found in page.find(note):
            above = [r[3] for r in page.horizontal if r[3] <= found[2] + NEAR]
            if above and found[2] - max(above) < 12:
                problems.append(f"{label} page {number}: the footnote is {found[2] - max(above):.1f} pt "
                                f"below the table's bottom rule")
    if seen < 2:
        problems.append(f"{label}: the table is on {seen} pages, not on a page per by-group at least")
    return problems


def sample_problems(label, pages, job):
    table = job["procedures"][0]["output"][0]
    shown = [i for i, c in enumerate(table["columns"]) if not c.get("hidden")]
    columns = [table["columns"][i]["header"] for i in shown]
    spans = [(s["text"], shown.index(s["first"]), shown.index(s["last"]))
             for s in table["spans"] if s.get("place", "head") == "head"]
    page = next((p for p in pages if p.find("Class data")), None)
    if not page:
        return [f"{label}: no page shows 'Class data'"]
    formats = {"6.1": "{:.1f}", "7.2": "{:.2f}", "3": "{:.0f}"}
    values, right = {}, set()
    for k, i in enumerate(shown):
        c = table["columns"][i]
        if c.get("type") != "numeric":
            continue
        right.add(k)
        values[k] = [formats[c["format"]].format(r[i]) for r in table["rows"]
                     if len(r) > i and r[i] is not None]
    return (table_problems(label, page, columns, spans, right, centred_columns=set(), values=values) +
            head_problems(label, page, columns, spans))


# ---- PCL through the decoder

def pcl_problems(label, path, job):
    """The PCL pages, read by the decoder (texts by where they start, rules as rectangles):
    each column edge continuous down the body and each body rule across the table; every text
    starting inside its column; a spanning header's cell bounded by its columns' edges; and in
    each right-justified column, values of one shape (digits being of one width) starting at
    one x, which a left-aligned column of values of different lengths would not do."""
    problems = []
    decoded = Job(path.read_bytes())
    table = job["procedures"][0]["output"][0]["output"][0]
    seen = 0
    for number, page in enumerate(decoded.pages, 1):
        texts = [(x, y, " ".join(t.split())) for x, y, t in page.texts]
        where = f"{label} page {number}"
        if not any(t[2] == "Treatment Group" for t in texts):
            continue
        seen += 1
        verticals = [r for r in page.rectangles if r[2] < 15 and r[3] > 15]
        horizontals = [r for r in page.rectangles if r[3] < 15 and r[2] > 15]
        body = [t for t in texts if t[2] == "n (%)"]
        if not body or not verticals or not horizontals:
            problems.append(f"{where}: no body values or no rules")
            continue
        top, bottom = min(t[1] for t in body), max(t[1] for t in body)
        # Column edges: the x of the vertical rules that reach the first body row.
        xs = []
        for x in sorted(r[0] for r in verticals if r[1] <= top <= r[1] + r[3]):
            if not xs or x - xs[-1] > 4:
                xs.append(x)
        if len(xs) != len(table["columns"]) + 1:
            problems.append(f"{where}: {len(xs) - 1} columns in the body, not {len(table['columns'])}")
            continue
        for x in xs:
            segments = [(r[1], r[1] + r[3]) for r in verticals if abs(r[0] - x) < 4]
            for gap in union_gaps(segments, top, bottom):
                problems.append(f"{where}: the column edge at {x} has a gap from {gap[0]} to {gap[1]}")
        for y in sorted({r[1] for r in horizontals if top <= r[1] <= bottom}):
            segments = [(r[0], r[0] + r[2]) for r in horizontals if abs(r[1] - y) < 2]
            for gap in union_gaps(segments, xs[0], xs[-1]):
                problems.append(f"{where}: the rule at {y} has a gap from {gap[0]} to {gap[1]}")

        def column_of(x):
            return next((k for k in range(len(xs) - 1) if xs[k] < x < xs[k + 1]), None)

        for text, first, last in [(s["text"], s["first"], s["last"]) for s in table["spans"]]:
            at = [t for t in texts if t[2] == text]
            if not at:
                problems.append(f"{where}: no {text!r}")
                continue
            x, y, _ = at[0]
            lefts = [r[0] for r in verticals if r[1] <= y <= r[1] + r[3] and r[0] < x]
            rights = [r[0] for r in verticals if r[1] <= y <= r[1] + r[3] and r[0] > x]
            cell = (max(lefts, default=None), min(rights, default=None))
            if None in cell or abs(cell[0] - xs[first]) > 4 or abs(cell[1] - xs[last + 1]) > 4:
                problems.append(f"{where}: {text!r} stands in a cell {cell}, its columns run from "
                                f"{xs[first]} to {xs[last + 1]}")
        problems += pcl_head_problems(where, texts, horizontals, xs, top, table)
        starts = {}
        for x, y, t in texts:
            if not top <= y <= bottom:
                continue
            k = column_of(x)
            if k is None:
                problems.append(f"{where}: {t!r} starts at {x}, on a column edge or outside the table")
                continue
            if k >= 2:
                starts.setdefault((k, re.sub(r"\d", "0", t)), set()).add(x)
        for (k, shape), found in starts.items():
            if max(found) - min(found) > 2:
                problems.append(f"{where}: values like {shape!r} of {table['columns'][k]['header']!r} "
                                f"start at {sorted(found)}")
        shapes = {}
        for (k, shape), found in starts.items():
            shapes.setdefault(k, {})[len(shape)] = min(found)
        for k, by_length in shapes.items():
            if len(by_length) > 1 and len(set(by_length.values())) == 1:
                problems.append(f"{where}: the values of {table['columns'][k]['header']!r} of every "
                                f"length start at one x: they are not right-justified")
    if seen < 2:
        problems.append(f"{label}: the table is on {seen} pages")
    return problems


def pcl_head_problems(where, texts, horizontals, xs, body_top, table):
    """The PCL head's cells that span rows (texts by their baselines, in PCL units): no
    horizontal rule crosses a column header's box, from the bottom of the spanning header
    nearest above it (the head's top when none is) down to the body, and its text stands as
    far below its box's top as the topmost spanning header's below the head's top."""
    problems = []
    spans = [(s["text"], s["first"], s["last"]) for s in table["spans"]]
    at = {}
    for text in [c["header"] for c in table["columns"]] + [s[0] for s in spans]:
        found = [t for t in texts if t[2] == text and t[1] < body_top]
        if not found:
            return [f"{where}: no {text!r} in the head"]
        at[text] = found[0]

    def over(x0, x1, y0, y1):
        """The horizontal rules across the inside of x0..x1 between y0 and y1."""
        return [r for r in horizontals if r[0] < x1 - 4 and r[0] + r[2] > x0 + 4 and y0 < r[1] < y1]

    def box_bottom(text, first, last):
        """The top of the first rule below a spanning header's text, across its columns."""
        return min((r[1] for r in over(xs[first], xs[last + 1], at[text][1], body_top)), default=None)

    head_bottom = max((r[1] for r in horizontals if r[1] < body_top), default=None)
    topmost = min(spans, key=lambda s: at[s[0]][1])
    head_top = max((r[1] for r in over(xs[topmost[1]], xs[topmost[2] + 1], 0, at[topmost[0]][1])), default=None)
    if head_bottom is None or head_top is None:
        return [f"{where}: the head has no rules above or below it"]
    drop = at[topmost[0]][1] - head_top
    for k, c in enumerate(table["columns"]):
        covering = [s for s in spans if s[1] <= k <= s[2]]
        top = box_bottom(*min(covering, key=lambda s: s[2] - s[1])) if covering else head_top
        if top is None:
            problems.append(f"{where}: no rule below the spanning header over {c['header']!r}")
            continue
        crossing = over(xs[k], xs[k + 1], top + 2, head_bottom - 2)
        if crossing:
            problems.append(f"{where}: rules cross the box of {c['header']!r} at {sorted({r[1] for r in crossing})}")
        if abs((at[c["header"]][1] - top) - drop) > 4:
            problems.append(f"{where}: {c['header']!r} stands {at[c['header']][1] - top} below its box's top, "
                            f"not {drop} as {topmost[0]!r} does")
    return problems


# ---- values that fit are not broken

def unbroken_jobs():
    """A long table of ten columns (produced in batches of pages as its rows come, each batch
    laying its columns out again) whose later values are wider than the first ones, and a
    table of n (%) values too wide for the page with an ID column."""
    columns = [{"header": "Id", "type": "numeric", "format": "8"}, {"header": "Name"},
               {"header": "Region"}, {"header": "Code"}, {"header": "Note"},
               {"header": "Height", "type": "numeric", "format": "6.1"},
               {"header": "Weight", "type": "numeric", "format": "7.2"},
               {"header": "Share", "type": "numeric"}, {"header": "Count", "type": "numeric"},
               {"header": "Score", "type": "numeric", "format": "5.1"}]
    rows = [[i, f"Name {i:06d}", ["North", "South", "East", "West"][i % 4], f"C{i:04d}", "plain text",
             150 + (i % 400) / 10, 40 + (i % 9000) / 100, round((i % 1000) / 997, 4 if i > 60 else 2),
             i % 50, (i % 1000) / 10] for i in range(160)]
    long = {"kind": "table", "name": "Long", "columns": columns, "rows": rows}
    # Sixteen n (%) columns: more than a page's width holds in the default style's 10-point
    # Helvetica with its padding (nine of them fit).
    wide_columns = [{"header": "Characteristic", "id": True}]
    wide_columns += [{"header": f"Group {k}", "justify": "R"} for k in range(WIDE_GROUPS)]
    wide_rows = [[f"Row {i}"] + [f"{(7 * i + 3 * k) % 97 + 1} ({((7 * i + 3 * k) % 97 + 1) / 1.2:.1f})"
                                 for k in range(WIDE_GROUPS)] for i in range(12)]
    wide = {"kind": "table", "name": "Wide", "columns": wide_columns, "rows": wide_rows}
    return {"titles": ["Unbroken"], "destinations": [{"name": "PDF", "file": "unbroken.pdf"}],
            "procedures": [{"name": "PRINT", "output": [long, wide]}]}


def unbroken_problems(pdf, job):
    long, wide = job["procedures"][0]["output"]
    problems = []
    pages = [Page(w, [], h) for w, h in words(pdf)]
    formats = {"8": "{:.0f}", "6.1": "{:.1f}", "7.2": "{:.2f}", "5.1": "{:.1f}"}

    def shown(column, value):
        if column.get("type") != "numeric":
            return value
        if "format" in column:
            return formats[column["format"]].format(value)
        return f"{value:g}"

    long_pages = [p for p in pages if p.find("Share")]
    found = set()
    for number, page in enumerate(long_pages, 1):
        for c in long["columns"]:
            if not page.find(c["header"]):
                problems.append(f"long table page {number}: the header {c['header']!r} is not whole on a line")
        for row in long["rows"]:
            if not page.find(f"Name {row[0]:06d}"):
                continue
            found.add(row[0])
            for c, v in zip(long["columns"], row):
                if not page.find(shown(c, v)):
                    problems.append(f"long table page {number}: {shown(c, v)!r} of row {row[0]} is broken")
    if len(found) != len(long["rows"]):
        problems.append(f"the long table shows {len(found)} of its {len(long['rows'])} rows")
    # The wide table's pages: those that show its ID column's header. Each is a panel of some
    # of the groups beside the ID column; together they show every group, and none shows them
    # all. Each value is whole on its row's line of a panel (a header wider than its column's
    # values may wrap at its blank, as in RTF; a value never does).
    wide_pages = [p for p in pages if p.find("Characteristic")]

    def on_line(page, value, label):
        return any(abs(v[2] - l[2]) < 1 for v in page.find(value) for l in page.find(label))

    panels = {tuple(k for k, v in enumerate(wide["rows"][0][1:]) if on_line(p, v, "Row 0"))
              for p in wide_pages if p.find("Row 0")}
    if len(panels) < 2 or {k for panel in panels for k in panel} != set(range(WIDE_GROUPS)):
        problems.append(f"the wide table is not cut into panels that show all its groups: {sorted(panels)}")
    for row in wide["rows"]:
        for value in row[1:]:
            if not any(on_line(p, value, row[0]) for p in wide_pages):
                problems.append(f"the wide table's {value!r} of {row[0]!r} is broken or missing")
    return problems


def main():
    kelhost, out_dir, case = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    problems = []
    if case == "demographics":
        job = demographics_job(30)
        out_dir.mkdir(parents=True, exist_ok=True)
        job_path = out_dir.parent / (out_dir.name + ".json")
        job_path.write_text(json.dumps(job))
        run_kelhost(kelhost, out_dir, job_path)
        problems += demographics_problems("PDF", pdf_pages(out_dir / "demog.pdf"), job)
        problems += demographics_problems("PS", pdf_pages(ps_to_pdf(out_dir / "demog.ps", out_dir)), job)
        problems += pcl_problems("PCL", out_dir / "demog.pcl", job)
    elif case == "sample":
        job_path = pathlib.Path(sys.argv[4])
        job = json.loads(job_path.read_text())
        run_kelhost(kelhost, out_dir, job_path)
        problems += sample_problems("PDF", pdf_pages(out_dir / "sample.pdf"), job)
        problems += sample_problems("PS", pdf_pages(ps_to_pdf(out_dir / "sample.ps", out_dir)), job)
    elif case == "vjust":
        # The head's row-spanning cells under a style whose headers stand in the middle and
        # at the bottom of their cells.
        out_dir.mkdir(parents=True, exist_ok=True)
        for vjust in ("middle", "bottom"):
            style = out_dir / f"{vjust}.json"
            style.write_text(json.dumps({"templates": {f"Styles.Head{vjust}": {
                "parent": "Styles.Default", "Header": {"parent": "Cell", "font_weight": "bold",
                                                        "just": "center", "vjust": vjust}}}}))
            job = demographics_job(6, [{"name": "PDF", "file": f"{vjust}.pdf", "style": f"Head{vjust}"},
                                       {"name": "PS", "file": f"{vjust}.ps", "style": f"Head{vjust}"},
                                       {"name": "RTF", "file": f"{vjust}.rtf", "style": f"Head{vjust}"}])
            job["styles"] = [str(style)]
            job_path = out_dir / f"{vjust}-job.json"
            job_path.write_text(json.dumps(job))
            run_kelhost(kelhost, out_dir / vjust, job_path)
            table = job["procedures"][0]["output"][0]["output"][0]
            columns = [c["header"] for c in table["columns"]]
            spans = [(s["text"], s["first"], s["last"]) for s in table["spans"]]
            # RTF aligns a cell's text down its height with \clvertalt, \clvertalc or
            # \clvertalb; the head's cells carry the style's letter.
            rtf = (out_dir / vjust / f"{vjust}.rtf").read_text(encoding="latin-1")
            letters = set(re.findall(r"\\clvertal([a-z]?)", rtf))
            if not letters <= {"t", "c", "b"}:
                problems.append(f"RTF {vjust}: vertical alignments {sorted(letters)} are not t, c or b")
            stub = rtf.find("{Characteristic\\cell}")
            head_row = rtf[rtf.rfind("\\trowd", 0, stub):stub]
            first = re.search(r"\\clvertal([a-z]?)", head_row)
            if not first or first.group(1) != {"middle": "c", "bottom": "b"}[vjust]:
                problems.append(f"RTF {vjust}: the stub header's cell is not aligned to the {vjust}")
            pdfs = {"PDF": out_dir / vjust / f"{vjust}.pdf",
                    "PS": ps_to_pdf(out_dir / vjust / f"{vjust}.ps", out_dir / vjust)}
            for label, pdf in pdfs.items():
                for number, page in enumerate(pdf_pages(pdf), 1):
                    if page.find("Treatment Group"):
                        problems += head_problems(f"{label} {vjust} page {number}", page, columns, spans, vjust)
    elif case == "unbroken":
        job = unbroken_jobs()
        out_dir.mkdir(parents=True, exist_ok=True)
        job_path = out_dir.parent / (out_dir.name + ".json")
        job_path.write_text(json.dumps(job))
        run_kelhost(kelhost, out_dir, job_path)
        problems += unbroken_problems(out_dir / "unbroken.pdf", job)
    else:
        sys.exit(f"unknown case {case!r}")
    if problems:
        sys.exit("\n".join(problems[:60]))


if __name__ == "__main__":
    main()
