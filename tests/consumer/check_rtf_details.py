"""The details of an RTF table that a reader sees, read back through LibreOffice (PDF export,
pdftotext word boxes, pdfimages, pdfinfo). kelhost runs the sample job's objects through RTF
with the document's title and author, a cell text with a line end, and once more with a style
whose tables pad their cells by 6pt:
- every table row pads its cells by the table's resolved CELLPADDING (\\trgaph, and the
  paragraphs' \\sb and \\sa): 3pt of the default style as 60 twips, 6pt as 120;
- no word of a header, value, tree entry or object title is broken over two lines (a column
  is as wide as its longest word, "Age" and "Barbara" and "Intercept" included);
- a tree value's further line stands below the value, and a line end in a cell or a title
  starts a line;
- a graph's picture lands on its own section's page, the page before the next section;
- the document information holds the job's title and author;
- a value that sizes its column (the longest "Subject NN" of a stub column that repeats in
  every panel of a wide table) stays on one line, as it does in PDF: the reader lays the
  text out again with its own rounding, so a column measured to fit exactly would wrap it.
Usage: check_rtf_details.py KELHOST OUT_DIR SAMPLE_JOB STYLE"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from kelrun import page_words, run_kelhost  # noqa: E402

TITLE = "Class measures: Σύνοψη"
AUTHOR = "A. Writer"
LINES = "Line one\nLine two"


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, **kw)


def job_of(sample, style_file=None):
    job = json.loads(sample.read_text())
    rtf = {"name": "RTF", "file": "details.rtf", "title": TITLE, "author": AUTHOR}
    if style_file:
        job["styles"] = [str(style_file)]
        rtf["style"] = "Styles.Padded"
    job["destinations"] = [rtf]
    job.pop("libraries", None)
    job["procedures"].append({"name": "NOTES", "output": [
        {"kind": "table", "name": "Lines", "titles": ["Heading alpha\nHeading beta"],
         "columns": [{"header": "Text"}], "rows": [[LINES]]}]})
    return job


def padded_style(default_style, out):
    """The default style under another name, its tables padding their cells by 6pt."""
    text = default_style.read_text(encoding="utf-8").replace('"Styles.Default"', '"Styles.Padded"')
    table = text.index('"Table": {')
    end = text.index("}", table)
    block = text[table:end]
    if '"cellpadding": "3pt"' not in block:
        sys.exit("the default style's Table gives no 3pt cellpadding to change")
    text = text[:table] + block.replace('"cellpadding": "3pt"', '"cellpadding": "6pt"') + text[end:]
    path = out / "padded-style.json"
    path.write_text(text, encoding="utf-8")
    return path


def headed_rows(source):
    """The rows of the tables that have a heading row (tables and trees; not the title and
    listing tables, whose styles pad nothing): a table ends where "\\pard" follows a row."""
    rows, table, last_end = [], [], 0
    for m in re.finditer(r"\\trowd(.*?)\{\\row\}", source, re.S):
        if "\\pard" in source[last_end:m.start()] and table:
            if any("\\trhdr" in r for r in table):
                rows += table
            table = []
        table.append(m.group(1))
        last_end = m.end()
    if any("\\trhdr" in r for r in table):
        rows += table
    return rows


def padding_problems(source, twips, name):
    """The rows of headed tables: their \\trgaph and their cell paragraphs' space before and
    after."""
    problems = []
    rows = headed_rows(source)
    if len(rows) < 10:
        return [f"{name}: only {len(rows)} rows of headed tables"]
    for row in rows:
        gaph = re.search(r"\\trgaph(-?\d+)", row)
        if not gaph or int(gaph.group(1)) != twips:
            problems.append(f"{name}: a row has {gaph.group(0) if gaph else 'no trgaph'}, "
                            f"expected \\trgaph{twips}: {row[:120]!r}")
            break
        for before, after in re.findall(r"\\intbl.*?\\sb(\d+)\\sa(\d+)", row):
            if int(before) != twips or int(after) != twips:
                problems.append(f"{name}: a cell has \\sb{before}\\sa{after}, expected {twips}")
                return problems
    return problems


def panelled_job():
    """A table wide enough for three panels, its stub column sized by "Subject 10".."Subject 29"."""
    columns = [{"header": "Name", "id": True}] + [
        {"header": f"Measure {i}", "type": "numeric", "format": "10.3"} for i in range(1, 19)]
    rows = [[f"Subject {r}"] + [r * 1000.123 + c for c in range(18)] for r in range(30)]
    spans = [{"text": f"Group {g}", "first": 1 + 6 * g, "last": 6 + 6 * g} for g in range(3)]
    return {"destinations": [{"name": "RTF", "file": "panels.rtf"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "Wide", "columns": columns, "spans": spans,
                 "rows": rows}]}]}


def split_subjects(words):
    """How many "Subject N" values the PDF shows on one line, and those it does not."""
    whole, split = 0, []
    for number, page in enumerate(words, 1):
        for (text, top, _), after in zip(page, page[1:] + [None]):
            if text != "Subject":
                continue
            if after and after[0].isdigit() and abs(after[1] - top) < 1:
                whole += 1
            else:
                split.append((number, after[0] if after else None))
    return whole, split


def words_whole(words, texts):
    """The words of the texts that the PDF does not show whole on one line."""
    shown = {w[0] for page in words for w in page}
    wanted = {w for t in texts for w in t.split()}
    return sorted(w for w in wanted if w not in shown)


def line_of(words, word):
    for number, page in enumerate(words):
        for text, top, _ in page:
            if text == word:
                return number, top
    return None


def main():
    kelhost, out, sample = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    default_style = pathlib.Path(sys.argv[4])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    problems = []
    style = padded_style(default_style, out)
    runs = {}
    for name, job in (("default", job_of(sample)), ("padded", job_of(sample, style))):
        path = out / f"{name}.json"
        path.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
        run_kelhost(kelhost, out / name, path)
        runs[name] = (job, out / name / "details.rtf")
    (out / "panels.json").write_text(json.dumps(panelled_job()), encoding="utf-8")
    run_kelhost(kelhost, out / "panels", out / "panels.json")

    source = runs["default"][1].read_text(encoding="utf-8")
    problems += padding_problems(source, 60, "default style")
    problems += padding_problems(runs["padded"][1].read_text(encoding="utf-8"), 120, "6pt padding")

    profile = (out / "profile").resolve().as_uri()
    converted = run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                     "pdf", "--outdir", str(out / "pdf"), str(runs["default"][1]),
                     str(out / "panels" / "panels.rtf")], timeout=600)
    pdf = out / "pdf" / "details.pdf"
    if converted.returncode != 0 or not pdf.exists():
        sys.exit(f"soffice failed:\n{converted.stdout}{converted.stderr}")
    words = page_words(pdf)

    # Every word of the tables' headers and values, the tree and the objects' titles.
    job = runs["default"][0]
    texts = []

    def collect(outputs):
        for o in outputs:
            texts.extend(o.get("titles", []))
            if o["kind"] == "table":
                shown = [i for i, c in enumerate(o["columns"]) if not c.get("hidden")]
                texts.extend(o["columns"][i].get("header", "") for i in shown)
                texts.extend(s["text"] for s in o.get("spans", []))
                for row in o.get("rows", []):
                    texts.extend(str(row[i]) for i in shown
                                 if i < len(row) and isinstance(row[i], str))
            elif o["kind"] == "tree":
                texts.append(o.get("title", ""))
                for e in o["entries"]:
                    texts.extend([e["name"], e["value"]] + e.get("lines", []))
            elif o["kind"] == "by_group":
                collect(o.get("output", []))

    for procedure in job["procedures"]:
        collect(procedure.get("output", []))
    broken = words_whole(words, texts)
    if broken:
        problems.append(f"words broken over lines (or missing) in the PDF: {broken}")

    # A tree value's further line below the value; a line end starting a line.
    for first, second in (("3.90", "(standard"), ("one", "two"), ("alpha", "beta")):
        a, b = line_of(words, first), line_of(words, second)
        if not a or not b or a[0] != b[0] or b[1] <= a[1] + 1:
            problems.append(f"{second!r} ({b}) does not stand below {first!r} ({a})")

    # The graph's picture on the page of its section: the sections that start a page before
    # the picture, counted from 1.
    picture = source.index("\\pngblip")
    page_of_graph = len(re.findall(r"\\sectd\\linex0\\endnhere(?!\\sbknone)", source[:picture]))
    listed = run(["pdfimages", "-list", str(pdf)]).stdout.splitlines()[2:]
    pages = sorted({int(line.split()[0]) for line in listed if line.strip()})
    if pages != [page_of_graph]:
        problems.append(f"the graph's picture is on pages {pages}, expected [{page_of_graph}]")
    closing = source.index("}}}", picture)
    section = source.find("\\sect", closing)
    if section < 0 or "\\par" not in source[closing:section]:
        problems.append("the graph's paragraph is not ended before the next section")

    whole, split = split_subjects(page_words(out / "pdf" / "panels.pdf"))
    if whole != 90 or split:
        problems.append(f"{whole} of 90 stub values on one line; split (page, next word): {split[:6]}")

    info = run(["pdfinfo", str(pdf)]).stdout
    for key, value in (("Title", TITLE), ("Author", AUTHOR)):
        if not re.search(rf"^{key}:\s+{re.escape(value)}$", info, re.M):
            problems.append(f"pdfinfo does not give {key} {value!r}:\n{info}")

    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
