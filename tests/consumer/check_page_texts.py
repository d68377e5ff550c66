"""The date and the page number of a printed page stand on one line at its top, the number to
the right of the date, above everything else on the page: with system titles (the date line
above the first title) and without any (the date alone at the top, where the number once
stood a line above it). Read back from PDF, PS (through ps2pdf) and PCL (through the tests'
PCL decoder), page by page over a table that runs to a second page, and over one long enough to
go onto its pages in batches as its rows come (each page's texts drawn once, not again over a
page opened and dropped between two batches).

argv: kelhost, output directory."""
import json
import pathlib
import subprocess
import sys

from kelrun import DATE_TEXT, page_word_boxes, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

ROWS = 80  # more than a page holds on every printer
BATCHED_ROWS = 560  # past the rows a printed table holds before it produces them, twice

CASES = [
    ("titled", {"titles": ["Paged title"]}, ROWS),
    ("untitled", {}, ROWS),
    ("batched", {}, BATCHED_ROWS),
]


def job(extra, rows):
    return {"options": {"GENERIC": True}, **extra,
            "destinations": [{"name": "PDF", "file": "t.pdf"}, {"name": "PS", "file": "t.ps"},
                             {"name": "PCL", "file": "t.pcl"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "Rows",
                 "columns": [{"header": "Name"}, {"header": "Value", "type": "numeric", "format": "6.1"}],
                 "rows": [[f"Row{i:03d}", i * 1.5] for i in range(rows)]}]}]}


def pcl_pages(path):
    """Per page, (word, top, x) from the PCL decoder: each text run cut into words at its baseline
    (the x is the run's)."""
    return [[(word, float(y), float(x)) for x, y, text in page.texts for word in text.split()]
            for page in Job(path.read_bytes()).pages]


def pdf_pages(pdf):
    """Per page, (word, top, left) from pdftotext's boxes."""
    return [[(text, top, left) for text, left, top, _, _ in words] for words in page_word_boxes(pdf)]


def page_problems(what, pages, tolerance):
    problems = []
    if len(pages) < 2:
        problems.append(f"{what}: {len(pages)} page(s), not a table over two pages at least")
    year = DATE_TEXT.split()[-1]
    for number, words in enumerate(pages, 1):
        years = [(top, x) for w, top, x in words if w == year]
        numbers = [(top, x) for w, top, x in words if w == str(number)]
        if len(years) != 1 or not numbers:
            problems.append(f"{what}: page {number} shows the date's year {len(years)} times and its "
                            f"number {len(numbers)} times: {[w for w, _, _ in words][:10]}")
            continue
        (date_top, date_x), = years
        beside = [(top, x) for top, x in numbers if abs(top - date_top) <= tolerance and x > date_x]
        if not beside:
            problems.append(f"{what}: page {number}'s number stands at {numbers}, not on the date's "
                            f"line ({date_top}) to its right")
        below = [w for w, top, _ in words if top < date_top - tolerance]
        if below:
            problems.append(f"{what}: page {number} shows {below[:6]} above its date line")
    return problems


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    problems = []
    for name, extra, rows in CASES:
        folder = out_dir / name
        folder.mkdir(parents=True, exist_ok=True)
        job_path = folder / "job.json"
        job_path.write_text(json.dumps(job(extra, rows)))
        out = folder / "out"
        run_kelhost(kelhost, out, job_path)
        subprocess.run(["ps2pdf", str(out / "t.ps"), str(out / "t-ps.pdf")], check=True)
        problems += page_problems(f"{name} PDF", pdf_pages(out / "t.pdf"), 1.0)
        problems += page_problems(f"{name} PS", pdf_pages(out / "t-ps.pdf"), 1.0)
        problems += page_problems(f"{name} PCL", pcl_pages(out / "t.pcl"), 2.0)
    if problems:
        sys.exit("\n".join(problems[:60]))


if __name__ == "__main__":
    main()
