"""The printed page cycle read back from what PDF, PS (through ps2pdf) and PCL (through the
tests' PCL decoder) print: every page keeps its titles, footnotes (at its foot), date and
number, numbered 1, 2, 3 ...; a long table, a graph, a listing and a by-group follow each
other; a row taller than a page goes on over pages under the table's head; line ends in a
text break the line and a tab is a blank; a table too wide for the page repeats its first
column in every panel; a row heading whose rows run past a page starts the next page; a text
without line ends too long for a page wraps into lines that go on over pages, each word once.

argv: kelhost, output directory."""
import json
import pathlib
import re
import subprocess
import sys

from kelrun import DATE_TEXT, page_words, printed_page_problems, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

TALL_LINES = 130  # more than a page holds, on any of the three printers
WRAP_WORDS = 1500  # wrapped, more lines than a page holds
REGIONS = ["R00", "R01", "R02"]
PRODUCTS = [f"P{i:02d}" for i in range(40)]


def job():
    tall = "\n".join(f"Tall{i:03d} line" for i in range(1, TALL_LINES + 1))
    wide_columns = [{"header": "Subject"}] + [
        {"header": f"C{i:02d}", "type": "numeric", "format": "8.2"} for i in range(1, 40)]
    return {
        "options": {"GENERIC": True},
        "titles": ["Flow title one", "Flow title two"],
        "footnotes": ["Flow foot one", "Flow foot two"],
        "destinations": [{"name": "PDF", "file": "flow.pdf"}, {"name": "PS", "file": "flow.ps"},
                         {"name": "PCL", "file": "flow.pcl"}, {"name": "RTF", "file": "flow.rtf"}],
        "procedures": [
            {"name": "FLOW", "output": [
                {"kind": "table", "name": "Long", "titles": ["Object title"], "footnotes": ["Object foot"],
                 "columns": [{"header": "Name"}, {"header": "Value", "type": "numeric", "format": "6.1"}],
                 "rows": [[f"Long{i:03d}", i * 1.5] for i in range(100)]},
                {"kind": "graph", "name": "G1",
                 "elements": [{"shape": "rectangle", "fill": True, "points": [20, 10, 35, 60]}]},
                {"kind": "listing", "name": "Log",
                 "lines": [{"text": "Listed first"}, {"text": "Listed anew", "control": "1"}]},
                {"kind": "by_group", "byline": "Sex=F", "output": [
                    {"kind": "tree", "name": "T", "entries": [{"name": "Intercept", "value": "1.5"}]}]}]},
            {"name": "TALL", "output": [
                {"kind": "table", "name": "Tall", "columns": [{"header": "Kind"}, {"header": "Text"}],
                 "rows": [["before", "Narrative\nsecond"], ["tall", tall], ["after", "Tabbed\tvalue"]]}]},
            {"name": "WRAP", "output": [
                {"kind": "table", "name": "Wrap", "columns": [{"header": "Kind"}, {"header": "Text"}],
                 "rows": [["wrapped", " ".join(f"Wrap{i:04d}" for i in range(1, WRAP_WORDS + 1))]]}]},
            {"name": "WIDE", "output": [
                {"kind": "table", "name": "Wide", "columns": wide_columns,
                 "rows": [[f"S{r}"] + [r + i / 100 for i in range(1, 40)] for r in range(5)]}]},
            {"name": "SPAN", "output": [
                {"kind": "report", "name": "Span",
                 "classes": [{"name": "Region", "values": REGIONS}, {"name": "Product", "values": PRODUCTS}],
                 "analysis": [{"name": "Sales"}], "statistics": [{"name": "Sum", "format": "8.2"}],
                 "row": [["Region", "Product"]], "column": [["Sales", "Sum"]],
                 "cells": [{"values": {"Region": r, "Product": p}, "value": 1.5}
                           for r in REGIONS for p in PRODUCTS]}]}]}


def pdf_pages(pdf):
    """Per page, its words as (text, top), top to bottom."""
    return [[(w[0], w[1]) for w in words] for words in page_words(pdf)]


def pcl_pages(path):
    """The same from the PCL decoder: each text run cut into words at its y (PCL units)."""
    decoded = Job(path.read_bytes())
    return [[(word, float(y)) for x, y, text in page.texts for word in text.split()]
            for page in decoded.pages]


def texts(words):
    return [w for w, _ in words]


def check_pages(name, pages, problems):
    """Every page's number is its place; the listing, the tall row, the line ends, the panels
    and the row spans are where they belong."""
    for number, words in enumerate(pages, 1):
        flat = texts(words)
        if str(number) not in flat:
            problems.append(f"{name}: page {number} does not show its number")
        if "ExtendedPage" in flat or any(w.startswith("?") for w in flat):
            problems.append(f"{name}: page {number} shows {flat[:12]}")
    # The first page: system titles, the object's title, the table's head, in that order; the
    # object's footnote follows the table's last row, on the table's last page.
    def highest(prefix):
        tops = [top for w, top in pages[0] if w.startswith(prefix)]
        return min(tops) if tops else None

    order = [highest(w) for w in ["two", "Object", "Name", "Long000"]]
    if None in order or order != sorted(order):
        problems.append(f"{name}: page 1 stands in the order {order}, not titles, object title, head, rows")
    foot_pages = [i for i, words in enumerate(pages) if "Object" in texts(words)]
    last_row = [i for i, words in enumerate(pages) if "Long099" in " ".join(texts(words))]
    if len(foot_pages) != 2 or foot_pages[-1:] != last_row:
        problems.append(f"{name}: the object's title and footnote are on pages {foot_pages}, its last row on {last_row}")
    # Words of neighbouring cells may touch: texts are looked for inside the words.
    everything = " ".join(w for words in pages for w in texts(words))
    for word in ["Listed first", "Listed anew", "Intercept", "Narrative", "second", "Tabbed value"]:
        if word not in everything:
            problems.append(f"{name}: {word!r} is on no page")
    # A line end breaks the line: "second" stands a line under "Narrative".
    for words in pages:
        at = {("Narrative" if w.endswith("Narrative") else w): top for w, top in words}
        if "Narrative" in at and "second" in at and not at["second"] > at["Narrative"]:
            problems.append(f"{name}: 'second' stands at {at['second']}, not under 'Narrative' ({at['Narrative']})")
    # The tall rows: every line (every wrapped word) once, in order, over pages that each show
    # the table's head.
    for prefix, count in [("Tall", TALL_LINES), ("Wrap", WRAP_WORDS)]:
        row_pages = [i for i, words in enumerate(pages)
                     if any(re.fullmatch(prefix + r"\d+", w) for w in texts(words))]
        shown = [w for i in row_pages for w in texts(pages[i]) if re.fullmatch(prefix + r"\d+", w)]
        expected = [f"{prefix}{i:0{3 if prefix == 'Tall' else 4}d}" for i in range(1, count + 1)]
        if shown != expected:
            lost = sorted(set(expected) - set(shown))[:10]
            problems.append(f"{name}: the {prefix} row's lines read {shown[:10]} ... (lost {lost})")
        if len(row_pages) < 2:
            problems.append(f"{name}: the {prefix} row stands on pages {row_pages}, not over two pages at least")
        for i in row_pages:
            flat = texts(pages[i])
            if "Kind" not in flat or "Text" not in flat:
                problems.append(f"{name}: page {i + 1}, of the {prefix} row, lacks the table's head")
    # The wide table: every panel's page shows the first column and every row's label.
    wide_pages = [words for words in pages if any(re.fullmatch(r"C\d\d", w) for w in texts(words))]
    if len(wide_pages) < 2:
        problems.append(f"{name}: the wide table is on {len(wide_pages)} page(s), not cut into panels")
    for words in wide_pages:
        flat = texts(words)
        missing = [w for w in ["Subject"] + [f"S{r}" for r in range(5)]
                   if not any(x.startswith(w) for x in flat)]
        if missing:
            problems.append(f"{name}: a panel of the wide table lacks {missing}")
    # The report: each page's first body row shows its region; no region twice on a page.
    span_pages = [words for words in pages if any(re.fullmatch(r"(R\d\d)?P\d\d.*", w) for w in texts(words))]
    for words in span_pages:
        regions = [(w[:3], top) for w, top in words if w[:3] in REGIONS]
        if len({w for w, _ in regions}) != len(regions):
            problems.append(f"{name}: a report page shows {regions}")
        first = min(top for w, top in words if re.fullmatch(r"(R\d\d)?P\d\d.*", w))
        if not any(abs(top - first) < 3 for _, top in regions):
            problems.append(f"{name}: a report page's first row (at {first}) has no region heading: {regions}")
    if len(span_pages) < 2:
        problems.append(f"{name}: the report is on {len(span_pages)} page(s): its region does not cross a page")


def rtf_panel_problems(rtf):
    """RTF cuts the wide table into panels too: each starts with the first column's header and
    holds every row's label, its cells end within the page's width between the margins, and
    the panels show each column once, in order."""
    problems = []
    paper = int(re.search(r"\\paperw(\d+)", rtf).group(1))
    margins = sum(int(re.search(rf"\\marg{side}(\d+)", rtf).group(1)) for side in "lr")
    panels = rtf.split("Subject")[1:]
    if len(panels) < 2:
        problems.append(f"RTF: the wide table is in {len(panels)} panel(s)")
    shown = []
    for number, panel in enumerate(panels, 1):
        panel = panel.split("\\sect")[0]
        shown += re.findall(r"\bC\d\d\b", panel)
        if panel.count("{S4\\cell") != 1:
            problems.append(f"RTF: panel {number} does not show the row S4 once")
        right = max(int(x) for x in re.findall(r"\\cellx(\d+)", panel))
        if right > paper - margins:
            problems.append(f"RTF: panel {number} reaches {right} twips, past the page's {paper - margins}")
    if shown != [f"C{i:02d}" for i in range(1, 40)]:
        problems.append(f"RTF: the panels show the columns {shown}")
    return problems


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    spec = job()
    job_path = out_dir / "page_flow.json"
    job_path.write_text(json.dumps(spec))
    run_kelhost(kelhost, out_dir / "out", job_path)
    out = out_dir / "out"
    problems = []
    subprocess.run(["ps2pdf", str(out / "flow.ps"), str(out / "flow-ps.pdf")], check=True)
    counts = {}
    for name, pdf in [("PDF", out / "flow.pdf"), ("PS", out / "flow-ps.pdf")]:
        problems += [f"{name}: {p}" for p in printed_page_problems(pdf, spec)]
        pages = pdf_pages(pdf)
        counts[name] = len(pages)
        check_pages(name, pages, problems)
    pcl = pcl_pages(out / "flow.pcl")
    counts["PCL"] = len(pcl)
    check_pages("PCL", pcl, problems)
    for number, words in enumerate(pcl, 1):
        flat = " ".join(texts(words))
        for text in spec["titles"] + spec["footnotes"] + [DATE_TEXT]:
            if flat.count(text) != 1:
                problems.append(f"PCL: page {number} shows {text!r} {flat.count(text)} times")
    problems += rtf_panel_problems((out / "flow.rtf").read_text(encoding="latin-1"))
    if counts["PDF"] != counts["PS"]:
        problems.append(f"the page counts differ: {counts}")
    if problems:
        sys.exit("\n".join(problems[:60]))


if __name__ == "__main__":
    main()
