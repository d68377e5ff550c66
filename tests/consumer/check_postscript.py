"""The PostScript that kelhost's PS destination writes, read back by ghostscript: the text of
every page (txtwrite), every page rendered (png16m), and the PDF that pdfwrite makes of it,
whose outline qpdf lists. Usage: check_postscript.py KELHOST OUT_DIR CASE [JOB]."""
import json
import pathlib
import re
import subprocess
import sys

from kelrun import pages_noted, printed_page_problems, run_kelhost

GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"]


def page_texts(ps, out_dir):
    """The text of each page, as txtwrite lays it out (one text file per page)."""
    for old in out_dir.glob("page-*.txt"):
        old.unlink()
    subprocess.run(GS + ["-sDEVICE=txtwrite", f"-sOutputFile={out_dir}/page-%03d.txt", str(ps)],
                   check=True)
    return [p.read_text(encoding="latin-1") for p in sorted(out_dir.glob("page-*.txt"))]


def tokens(text):
    """The table's own texts on a page, in reading order: cells stand side by side without
    blanks between them, so they are found by their forms."""
    return re.findall(r"Stub|Head\d{2}|Row\d{3}|c\d{3}x\d{2}", text)


def declared_pages(ps):
    match = re.search(rb"%%Pages: (\d+)", ps.read_bytes())
    return int(match.group(1)) if match else None


def fail(problems):
    if problems:
        sys.exit("\n".join(problems[:40]))


def table_job(columns, rows):
    """One table: the first column a stub of row names, the others numbered cells."""
    return {
        "options": {"GENERIC": True},
        "destinations": [{"name": "PS", "file": "table.ps"}],
        "procedures": [{
            "name": "PRINT",
            "output": [{
                "kind": "table", "name": "Wide",
                "columns": [{"header": "Stub", "id": True}] +
                           [{"header": f"Head{c:02d}"} for c in range(1, columns)],
                "rows": [[f"Row{r:03d}"] + [f"c{r:03d}x{c:02d}" for c in range(1, columns)]
                         for r in range(rows)],
            }],
        }],
    }


def run_table(kelhost, out_dir, columns, rows, problems):
    """The pages' texts; the closing note must count as many pages as the file holds."""
    out_dir.mkdir(parents=True, exist_ok=True)
    job_path = out_dir.parent / f"{out_dir.name}.json"
    job_path.write_text(json.dumps(table_job(columns, rows)))
    log = run_kelhost(kelhost, out_dir, job_path)
    pages = page_texts(out_dir / "table.ps", out_dir)
    noted = pages_noted(log, "PS")
    if noted != len(pages) or noted != declared_pages(out_dir / "table.ps"):
        problems.append(f"the closing note gives {noted!r} pages; ghostscript reads {len(pages)}, "
                        f"%%Pages says {declared_pages(out_dir / 'table.ps')}")
    return pages


def check_panels(kelhost, out_dir):
    """24 columns: the stub column's header and values stand in every panel; each other
    column's header and cells in exactly one."""
    problems = []
    pages = run_table(kelhost, out_dir, 24, 6, problems)
    all_words = [w for page in pages for w in tokens(page)]
    panels = all_words.count("Stub")
    if panels < 2:
        problems.append(f"expected panels, the stub header stands {panels} time(s)")
    for r in range(6):
        n = all_words.count(f"Row{r:03d}")
        if n != panels:
            problems.append(f"Row{r:03d} stands {n} times in {panels} panels")
    for c in range(1, 24):
        if all_words.count(f"Head{c:02d}") != 1:
            problems.append(f"Head{c:02d} stands {all_words.count(f'Head{c:02d}')} times")
        for r in range(6):
            cell = f"c{r:03d}x{c:02d}"
            if all_words.count(cell) != 1:
                problems.append(f"{cell} stands {all_words.count(cell)} times")
    # Every page that holds cells of a panel begins with the stub's header.
    for i, page in enumerate(pages):
        w = tokens(page)
        if w and w[0] != "Stub":
            problems.append(f"page {i + 1} begins with {w[0]!r}")
    fail(problems)


def check_long(kelhost, out_dir):
    """400 rows: every page begins with the column headers; each row once, in order."""
    problems = []
    pages = run_table(kelhost, out_dir, 3, 400, problems)
    if len(pages) < 2:
        problems.append(f"400 rows on {len(pages)} page(s)")
    seen = []
    for i, page in enumerate(pages):
        w = tokens(page)
        if w[:3] != ["Stub", "Head01", "Head02"]:
            problems.append(f"page {i + 1} begins with {w[:3]}")
        seen += [x for x in w if x.startswith("Row")]
    expected = [f"Row{r:03d}" for r in range(400)]
    if seen != expected:
        problems.append(f"rows out of order or missing: {len(seen)} seen, first difference at "
                        f"{next((i for i, (a, b) in enumerate(zip(seen, expected)) if a != b), len(seen))}")
    fail(problems)


def shown_cells(table):
    """A table's texts as its cells show them: texts as they are, numbers in their format."""
    texts = [c.get("header", "") for c in table["columns"] if not c.get("hidden")]
    for row in table.get("rows", []):
        for column, value in zip(table["columns"], row):
            if column.get("hidden") or value is None:
                continue
            if column.get("type") == "numeric":
                fmt = column.get("format")
                if fmt:
                    width, _, decimals = fmt.partition(".")
                    texts.append(f"{value:{width}.{int(decimals or 0)}f}".strip())
                else:
                    texts.append(repr(value))
            else:
                texts.append(value)
    return [t for t in texts if t.strip()]


def expected_texts(job):
    """Every text a reader should find on the printed pages: system titles and footnotes,
    by-lines, each object's titles and footnotes, table cells, tree entries, listing lines."""
    expected = list(job.get("titles", [])) + list(job.get("footnotes", []))

    def objects(outputs):
        for o in outputs:
            if o["kind"] == "by_group":
                expected.append(o["byline"])
                yield from objects(o.get("output", []))
            else:
                yield o

    for procedure in job["procedures"]:
        for o in objects(procedure.get("output", [])):
            expected += o.get("titles", []) + o.get("footnotes", [])
            if o["kind"] == "table":
                expected += shown_cells(o)
            elif o["kind"] == "tree":
                for e in o.get("entries", []):
                    expected.append(e["name"])
                    expected += e.get("lines", [])
            elif o["kind"] == "listing":
                expected += [line["text"] for line in o.get("lines", []) if line.get("text", "").strip()]
    return expected


def check_sample(kelhost, out_dir, job_path):
    """The sample job: every text a reader should find, every page rendered, the outline."""
    job = json.loads(pathlib.Path(job_path).read_text())
    log = run_kelhost(kelhost, out_dir, job_path)
    ps_spec = next(d for d in job["destinations"] if d["name"] == "PS")
    ps = out_dir / ps_spec["file"]
    pages = page_texts(ps, out_dir)
    text = "\n".join(pages)
    flat = " ".join(text.split())
    problems = []
    for t in expected_texts(job):
        if " ".join(t.split()) not in flat:
            problems.append(f"not found on any page: {t!r}")
    # Every page renders, as many as the file declares.
    for old in out_dir.glob("render-*.png"):
        old.unlink()
    subprocess.run(GS + ["-sDEVICE=png16m", "-r30", f"-sOutputFile={out_dir}/render-%03d.png",
                         str(ps)], check=True)
    rendered = len(list(out_dir.glob("render-*.png")))
    declared = declared_pages(ps)
    if rendered != declared or rendered != len(pages):
        problems.append(f"{rendered} pages rendered, {len(pages)} read, %%Pages says {declared}")
    if pages_noted(log, "PS") != rendered:
        problems.append(f"the closing note gives {pages_noted(log, 'PS')!r} pages of {rendered}")
    # Where the page texts stand: ghostscript makes a PDF of the pages that pdftotext reads
    # with the words' places.
    pdf = out_dir / "sample-from-ps.pdf"
    subprocess.run(GS + ["-sDEVICE=pdfwrite", f"-sOutputFile={pdf}", str(ps)], check=True)
    problems += printed_page_problems(pdf, job)
    # The bookmarks: pdfwrite turns the pdfmarks into the PDF's outline.
    if ps_spec.get("pdfmark"):
        qpdf = subprocess.run(["qpdf", "--json", "--json-key=outlines", str(pdf)],
                              capture_output=True, text=True, check=True)
        titles = []

        def walk(items):
            for item in items:
                titles.append(item["title"])
                walk(item.get("kids", []))

        walk(json.loads(qpdf.stdout).get("outlines", []))
        wanted = [procedure["name"] for procedure in job["procedures"]]
        positions = [titles.index(w) if w in titles else -1 for w in wanted]
        if -1 in positions or positions != sorted(positions):
            problems.append(f"outline {titles} lacks or misorders {wanted}")
    fail(problems)


def main():
    kelhost, out_dir, case = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    if case == "panels":
        check_panels(kelhost, out_dir)
    elif case == "long":
        check_long(kelhost, out_dir)
    else:
        check_sample(kelhost, out_dir, sys.argv[4])


if __name__ == "__main__":
    main()
