"""A column's width from the job, in characters, read back where a reader sees it. The same
table runs with automatic widths (0) and with a wide first column and a narrow second one:
- PDF, and PS made a PDF by ps2pdf (`pdftotext -bbox-layout` word boxes): the wide column is
  at least its width in digits of the table's font, the narrow column's value wraps at blanks
  onto lines of its own, no word cut, and stays clear of the next column;
- RTF: the `\\cellx` steps of the wide and narrow columns against the automatic ones;
- HTMLSET (read by Python's HTML parser): the narrow column's long value wraps at a blank with
  a `<br>`, a footer spanning columns of width 0 does not;
and the sample job's HTMLSET aligns as its PDF and RTF do: the tree's values right, its names
centred, the spanning footer on one line.
Usage: check_column_width.py KELHOST OUT_DIR SAMPLE_JOB"""
import html.parser
import json
import pathlib
import re
import subprocess
import sys

from kelrun import run_kelhost

DIGIT = 5.56       # the digit "0" of 10-point Helvetica, the default style's table font, in points
RTF_DIGIT = 111    # the same in twips (556/1000 of 200), truncated
REMARK = "a fairly long remark about this pupil"
WIDE, NARROW = 30, 10


def job(name_width, remark_width):
    columns = [{"header": "Name", "width": name_width},
               {"header": "Remark", "width": remark_width},
               {"header": "Value", "type": "numeric", "format": "6.1"}]
    rows = [["Alfred", REMARK, 1.5], ["Al", "short", 22.25]]
    spans = [{"text": "Source: the class list of the school", "first": 0, "last": 2,
              "place": "foot"}]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": "PDF", "file": "t.pdf"}, {"name": "PS", "file": "t.ps"},
                             {"name": "RTF", "file": "t.rtf"},
                             {"name": "HTMLSET", "file": "t.html", "stylesheet": "t.css"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "T", "columns": columns, "rows": rows,
                 "spans": spans}]}]}


def word_boxes(pdf):
    """The first page's words as (text, x0, y0, x1)."""
    shown = subprocess.run(["pdftotext", "-l", "1", "-bbox-layout", str(pdf), "-"],
                           capture_output=True, text=True, check=True).stdout
    return [(t, float(x0), float(y0), float(x1)) for x0, y0, x1, t in re.findall(
        r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="[^"]*">([^<]*)</word>', shown)]


def first(words, text):
    return next(w for w in words if w[0] == text)


def printed_problems(label, auto, sized):
    problems = []
    # The wide column: from its heading to the next column's heading.
    auto_span = first(auto, "Remark")[1] - first(auto, "Name")[1]
    span = first(sized, "Remark")[1] - first(sized, "Name")[1]
    if span < WIDE * DIGIT:
        problems.append(f"{label}: the width-{WIDE} column is {span:.1f} pt, under {WIDE} digits")
    if auto_span >= WIDE * DIGIT:
        problems.append(f"{label}: the automatic column is already {auto_span:.1f} pt wide")
    # The narrow column: the remark's words, whole, on several lines inside the column.
    for name, words in (("automatic", auto), ("narrow", sized)):
        remark = [w for w in words if w[0] in REMARK.split()]
        if [w[0] for w in remark] != REMARK.split():
            problems.append(f"{label} {name}: the remark reads {[w[0] for w in remark]}")
            continue
        lines = len({round(w[2]) for w in remark})
        wanted = 1 if name == "automatic" else 3
        if (lines == 1) != (wanted == 1) or lines < wanted:
            problems.append(f"{label} {name}: the remark stands on {lines} lines")
        value_left = first(words, "Value")[1]
        if max(w[3] for w in remark) > value_left:
            problems.append(f"{label} {name}: the remark runs into the next column")
    return problems


def cellx(rtf):
    """The right edges of the first row's cells, and the row's left offset."""
    text = rtf.read_text(encoding="latin-1")
    row = text[text.index("\\trowd"):]
    row = row[:row.index("\\row")]
    left = re.search(r"\\trleft(-?\d+)", row)
    return (int(left.group(1)) if left else 0), [int(x) for x in re.findall(r"\\cellx(\d+)", row)]


def rtf_problems(auto, sized):
    problems = []
    (a_left, a), (s_left, s) = cellx(auto), cellx(sized)
    steps = lambda left, edges: [e - b for b, e in zip([left] + edges, edges)]
    a_steps, s_steps = steps(a_left, a), steps(s_left, s)
    if len(a_steps) != 3 or len(s_steps) != 3:
        return [f"RTF: cells {a} and {s}"]
    if s_steps[0] < WIDE * RTF_DIGIT or a_steps[0] >= WIDE * RTF_DIGIT:
        problems.append(f"RTF: the first column steps {a_steps[0]} (automatic), {s_steps[0]} "
                        f"(width {WIDE}); {WIDE} digits are {WIDE * RTF_DIGIT} twips")
    if not s_steps[1] < a_steps[1]:
        problems.append(f"RTF: the narrow column steps {s_steps[1]}, automatic {a_steps[1]}")
    return problems


class Cells(html.parser.HTMLParser):
    """Each TD's attributes and its content, the <br> tags kept as "|"."""

    def __init__(self):
        super().__init__()
        self.cells, self.open = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "td":
            self.open = [dict(attrs), ""]
        elif tag == "br" and self.open:
            self.open[1] += "|"

    def handle_endtag(self, tag):
        if tag == "td" and self.open:
            self.cells.append((self.open[0], " ".join(self.open[1].split())))
            self.open = None

    def handle_data(self, data):
        if self.open:
            self.open[1] += data.replace("\xa0", " ")


def html_cells(path):
    parser = Cells()
    parser.feed(path.read_text(encoding="latin-1"))
    return parser.cells


def cell(cells, text):
    return next((c for c in cells if " ".join(c[1].replace("|", " ").split()) == text), None)


def htmlset_problems(auto, sized):
    problems = []
    for name, cells, broken in (("automatic", auto, False), ("narrow", sized, True)):
        remark = cell(cells, REMARK)
        if not remark:
            problems.append(f"HTMLSET {name}: no cell holds the remark")
        elif ("|" in remark[1]) != broken:
            problems.append(f"HTMLSET {name}: the remark reads {remark[1]!r}")
        footer = cell(cells, "Source: the class list of the school")
        if not footer or "|" in footer[1]:
            problems.append(f"HTMLSET {name}: the footer reads {footer and footer[1]!r}")
    return problems


def alignment(css, attrs):
    """What a cell of the style-sheet HTMLSET is aligned by: its own style's Text-align, else
    the last Text-align of its class rule, else that of the TD rule."""
    own = re.findall(r"text-align:\s*(\w+)", attrs.get("style") or "", re.I)
    if own:
        return own[-1].lower()
    rules = dict(re.findall(r"^([.\w]+)\{([^}]*)\}", css, re.M))
    for selector in ([f".{attrs['class']}"] if attrs.get("class") else []) + ["TD"]:
        found = re.findall(r"text-align:\s*(\w+)", rules.get(selector, ""), re.I)
        if found:
            return found[-1].lower()
    return "left"


def sample_problems(kelhost, out, sample):
    run_kelhost(kelhost, out, sample)
    cells = html_cells(out / "set-body.html")
    css = (out / "set-style.css").read_text(encoding="latin-1")
    problems = []
    for text, wanted in (("Intercept", "center"), ("Slope", "center"), ("-143.03", "right"),
                         ("3.90 (standard error 0.52)", "right")):
        found = cell(cells, text)
        if not found:
            problems.append(f"sample HTMLSET: no cell {text!r}")
        elif alignment(css, found[0]) != wanted:
            problems.append(f"sample HTMLSET: {text!r} is aligned {alignment(css, found[0])}, "
                            f"as PDF and RTF do: {wanted}")
    footer = cell(cells, "Source: the class list")
    if not footer or "|" in footer[1]:
        problems.append(f"sample HTMLSET: the spanning footer reads {footer and footer[1]!r}")
    rtf = (out / "sample.rtf").read_text(encoding="latin-1")
    for text, letter in (("Intercept", "c"), ("-143.03", "r")):
        if not re.search(rf"\\q{letter}\\f\d+\\fs\d+\\cf\d+\{{{re.escape(text)}\\cell", rtf):
            problems.append(f"sample RTF: {text!r} is not aligned \\q{letter}")
    return problems


def main():
    kelhost, out, sample = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    runs = {}
    for name, widths in (("auto", (0, 0)), ("sized", (WIDE, NARROW))):
        where = out / name
        where.mkdir(parents=True, exist_ok=True)
        path = out / f"{name}.json"
        path.write_text(json.dumps(job(*widths)))
        run_kelhost(kelhost, where / "o", path)
        subprocess.run(["ps2pdf", "t.ps", "t-ps.pdf"], cwd=where / "o", check=True)
        runs[name] = where / "o"
    problems = []
    for label, pdf in (("PDF", "t.pdf"), ("PS", "t-ps.pdf")):
        problems += printed_problems(label, word_boxes(runs["auto"] / pdf),
                                     word_boxes(runs["sized"] / pdf))
    problems += rtf_problems(runs["auto"] / "t.rtf", runs["sized"] / "t.rtf")
    problems += htmlset_problems(html_cells(runs["auto"] / "t.html"),
                                 html_cells(runs["sized"] / "t.html"))
    problems += sample_problems(kelhost, out / "sample", sample)
    for p in problems:
        print(p)
    print(f"{'FAIL' if problems else 'ok'}: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
