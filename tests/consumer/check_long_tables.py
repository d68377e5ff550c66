"""Long printed tables, past the rows a table holds before it goes onto its pages in batches,
through PDF, PS and PCL, read back from PDF (pdftotext), PS (through ps2pdf) and PCL
(through the tests' PCL decoder): kelhost ends with status 0 and every row's label stands
once, in order.

The first job is a table that ends on the row that sets off a batch, on a paper tall enough
for the batch to draw every row it holds: the table's end once read the row before the last
after that batch's page had let it go. The others are drawn from fixed seeds: spanning
headers, a hidden column, by-groups, short and long mixed-script cells, styles with borders
and small fonts, and papers of many heights, so that the batches' pages break at every
place in the table's last rows.

argv: kelhost, output directory."""
import json
import pathlib
import random
import re
import subprocess
import sys

from kelrun import run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

HELD_ROWS = 500  # a printed table's body rows before it goes onto its pages early
SEEDS = [3, 11, 47]
LABEL = re.compile(r"G(\d)R(\d{4})")
WORDS = ["alpha", "beta", "épée", "Straße", "Ελλάδα", "Россия", "日本語", "한국어", "x", "1"]
PRINTERS = ("POSTSCRIPT", "PDF", "PCL5")


def paper(height):
    """A paper of the given height in inches, with margins on every printer."""
    registry = {"CORE\\PRINTING\\PAPER SIZES\\Long": {"Units": "IN", "Height": height, "Width": 8.5}}
    for printer in PRINTERS:
        registry[f"CORE\\PRINTING\\PRINTERS\\{printer}\\PRINTER SETUP\\PAPER SIZES\\Long\\MARGINS"] = {
            "Left": 0.25, "Right": 0.25, "Top": 0.25, "Bottom": 0.25}
    return registry


def table(group, rows, columns, draw):
    heads = [{"header": "Label"}] + [{"header": f"C{c}"} for c in range(1, columns)]
    if draw and columns > 2:
        heads[draw.randrange(1, columns)]["hidden"] = True

    def cell():
        if not draw or draw.random() < 0.9:
            return draw.choice(WORDS) if draw else "x"
        return " ".join(draw.choice(WORDS) for _ in range(draw.randint(8, 40)))
    t = {"kind": "table", "name": f"T{group}", "columns": heads,
         "rows": [[f"G{group}R{r:04d}"] + [cell() for _ in range(columns - 1)] for r in range(rows)]}
    if draw and draw.random() < 0.6:
        first = draw.randrange(0, columns - 1)
        t["spans"] = [{"text": "Spanned", "first": first, "last": draw.randrange(first + 1, columns)}]
    return t


def style(draw):
    return {"templates": {"Styles.Long": {
        "parent": "Styles.Default",
        "Data": {"parent": "Cell", "font_face": draw.choice(["Times", "Arial", "Courier"]),
                 "font_size": f"{draw.choice([6, 7, 9])}pt"},
        "Table": {"parent": "Container", "frame": draw.choice(["void", "box", "hsides"]),
                  "rules": draw.choice(["rows", "all", "none"]),
                  "borderwidth": draw.choice(["0", "1px", "2pt"]), "cellspacing": "0",
                  "cellpadding": draw.choice(["0", "2pt"])}}}}


def job(tables, registry, styled):
    destinations = [{"name": "PDF", "file": "t.pdf"}, {"name": "PS", "file": "t.ps"},
                    {"name": "PCL", "file": "t.pcl"}]
    if styled:
        for d in destinations:
            d["style"] = "Long"
    output = tables if len(tables) == 1 else [
        {"kind": "by_group", "byline": f"Group={g}", "output": [t]} for g, t in enumerate(tables)]
    j = {"options": {"GENERIC": True, "PAPERSIZE": "Long"}, "registry": registry,
         "destinations": destinations, "procedures": [{"name": "LONG", "output": output}]}
    if styled:
        j["styles"] = ["style.json"]
    return j


def cases():
    """(name, job, style or None, the row count of each table, the paper's height)."""
    # Ends on the row that sets off a batch, whose page holds every row the table held.
    yield "ends_on_a_drawn_batch", job([table(0, HELD_ROWS + 2, 2, None)], paper(150.0), False), \
        None, [HELD_ROWS + 2], 150.0
    for seed in SEEDS:
        draw = random.Random(seed)
        counts = [HELD_ROWS + 2 + draw.randrange(0, 40) for _ in range(draw.choice([1, 1, 2]))]
        tables = [table(g, n, draw.randint(2, 4), draw) for g, n in enumerate(counts)]
        height = round(draw.uniform(11.0, 160.0), 2)
        yield f"seed{seed}", job(tables, paper(height), True), style(draw), counts, height


def label_problems(what, labels, counts):
    expected = [(g, r) for g, n in enumerate(counts) for r in range(n)]
    if labels == expected:
        return []
    missing = sorted(set(expected) - set(labels))[:5]
    extra = [x for x in labels if labels.count(x) > 1][:5]
    return [f"{what}: {len(labels)} row labels read back, {len(expected)} expected "
            f"(missing {missing}, twice {extra})"]


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    problems = []
    for name, the_job, the_style, counts, height in cases():
        folder = out_dir / name
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "job.json").write_text(json.dumps(the_job, ensure_ascii=False), encoding="utf-8")
        if the_style:
            (folder / "style.json").write_text(json.dumps(the_style))
        out = folder / "out"
        run_kelhost(kelhost, out, folder / "job.json")
        subprocess.run(["ps2pdf", "-dFIXEDMEDIA", "-dDEVICEWIDTHPOINTS=612",
                        f"-dDEVICEHEIGHTPOINTS={height * 72:.0f}", str(out / "t.ps"),
                        str(out / "t-ps.pdf")], check=True)
        for what, pdf in (("PDF", out / "t.pdf"), ("PS", out / "t-ps.pdf")):
            text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True,
                                  check=True).stdout
            labels = [(int(g), int(r)) for g, r in LABEL.findall(text)]
            problems += label_problems(f"{name} {what}", labels, counts)
        pcl = "".join(t for page in Job((out / "t.pcl").read_bytes()).pages for _, _, t in page.texts)
        problems += label_problems(f"{name} PCL", [(int(g), int(r)) for g, r in LABEL.findall(pcl)], counts)
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
