"""LaTeX of the clinical layouts: a demographics table under a three-level spanning header
(its spans given lower rows first, then upper rows first, which leaves gaps in the header
grid; then with blank stub headers), a tree whose further lines are 150 characters long
(with blanks, without any, of accented letters, empty and all blanks), and a table of two stub columns under
one spanning header per treatment group. Each job goes through tagsets.latex; pdflatex must
compile it, pdftotext must read back every header and cell on one line each (a spanning
header wider than its columns widens them rather than wrapping) and every tree line whole
(wrapped as it may be), and no word of the PDF may stand beyond the page's right edge.

argv: kelhost, output directory."""
import copy
import json
import os
import re
import shutil
import sys
import tempfile
import unicodedata

from check_latex import compile_tex, fail, run
from check_table_geometry import demographics_job


def demographics(mutate):
    job = demographics_job(4, [{"name": "tagsets.latex", "file": "job.tex"}])
    table = job["procedures"][0]["output"][0]["output"][0]
    job["procedures"][0]["output"] = [table]
    mutate(table)
    headers = [c["header"] for c in table["columns"] if c["header"]]
    headers += [s["text"] for s in table["spans"]]
    cells = [c for row in table["rows"] for c in row[1:-1]]
    return job, headers + cells, []


def upper_first(table):
    table["spans"].reverse()


def blank_stubs(table):
    table["columns"][0]["header"] = table["columns"][1]["header"] = ""


def tree_line(k, words):
    text = " ".join("word%d%03d" % (k, i) for i in range(40)) if words else "x%d" % k * 75
    return text[:150]


def tree():
    # Accented letters and typographic marks without a blank: their UTF-8 bytes must stay
    # together where the line breaks between characters.
    accents = "Caf\u00e9\u2013\u201cNo\u00ebl\u201d" * 13
    lines = [tree_line(1, True), "", tree_line(2, False), "   ", tree_line(3, True), accents]
    entries = [{"name": "Intercept", "value": "1.5", "lines": lines},
               {"name": "Slope", "value": "0.25", "lines": [tree_line(4, False)]}]
    job = {"destinations": [{"name": "tagsets.latex", "file": "job.tex"}],
           "procedures": [{"name": "REG", "output": [
               {"kind": "tree", "name": "Est", "title": "Parameter estimates",
                "entries": entries}]}]}
    return job, ["Parameter estimates", "Intercept 1.5", "Slope 0.25"], [
        line for line in lines + [tree_line(4, False)] if line.strip()]


def stub_groups():
    columns = [{"header": "Parameter", "id": True}, {"header": "Category", "id": True}]
    columns += [{"header": h, "justify": "R"} for h in ("n", "%", "n", "%")]
    rows = [["Sex", "Female", "60", "50.0", "58", "49.2"],
            ["", "Male", "60", "50.0", "60", "50.8"],
            ["Age group", "< 65", "80", "66.7", "79", "66.9"],
            ["", ">= 65", "40", "33.3", "39", "33.1"]]
    spans = [{"text": "Active (N=120)", "first": 2, "last": 3},
             {"text": "Placebo (N=118)", "first": 4, "last": 5}]
    job = {"destinations": [{"name": "tagsets.latex", "file": "job.tex"}],
           "procedures": [{"name": "REPORT", "output": [
               {"kind": "table", "name": "Groups", "columns": columns, "spans": spans,
                "rows": rows}]}]}
    return job, ["Parameter", "Category", "Active (N=120)", "Placebo (N=118)"] + [
        c for row in rows for c in row if c], []


CASES = [
    ("three levels, lower rows first", lambda: demographics(lambda t: None)),
    ("three levels, upper rows first", lambda: demographics(upper_first)),
    ("three levels, blank stub headers", lambda: demographics(blank_stubs)),
    ("tree of long lines", tree),
    ("stub groups", stub_groups),
]


def check(kelhost, out_dir, name, make):
    job, texts, lines = make()
    folder = os.path.join(out_dir, re.sub(r"\W+", "_", name))
    os.makedirs(folder)
    job_path = os.path.join(folder, "job.json")
    with open(job_path, "w", encoding="utf-8") as f:
        json.dump(copy.deepcopy(job), f)
    r = run([kelhost, job_path, "-o", folder])
    if r.returncode != 0:
        fail("%s: kelhost exit %d\n%s%s" % (name, r.returncode, r.stdout, r.stderr))
    work = tempfile.mkdtemp(prefix="kel_latex_layouts_")
    try:
        pdf = compile_tex(os.path.join(folder, "job.tex"), work)
        # pdftotext gives an accented letter as the letter and a combining mark.
        layout = unicodedata.normalize("NFC", run(["pdftotext", "-layout", pdf, "-"]).stdout)
        plain = unicodedata.normalize("NFC", run(["pdftotext", pdf, "-"]).stdout)
        boxes = run(["pdftotext", "-bbox-layout", pdf, "-"]).stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)
    shown = [" ".join(line.split()) for line in layout.splitlines()]
    for text in texts:
        if not any(text in line for line in shown):
            fail("%s: %r is not read on one line:\n%s" % (name, text, layout))
    # A wrapped line reads back whole once its pieces are joined (breaks may fall anywhere).
    joined = "".join(plain.split())
    for line in lines:
        if "".join(line.split()) not in joined:
            fail("%s: the tree line %r is not read back whole:\n%s" % (name, line, plain))
    for page in boxes.split("<page ")[1:]:
        width = float(re.search(r'width="([0-9.]+)"', page).group(1))
        for left, right, word in re.findall(r'<word xMin="([0-9.]+)" yMin="[0-9.]+" '
                                            r'xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>',
                                            page):
            if float(left) < 0 or float(right) > width:
                fail("%s: %r stands at %s..%s, off a page %.0f wide"
                     % (name, word, left, right, width))


def main():
    kelhost, out_dir = sys.argv[1:3]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for name, make in CASES:
        check(kelhost, out_dir, name, make)


if __name__ == "__main__":
    main()
    print("ok")
