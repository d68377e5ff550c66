"""LaTeX panels keep their stub columns: a table of twelve wide columns after two ID columns
whose values together are wider than half the line. pdflatex must compile it, and pdftotext
must find, in every panel (each longtable of the output), both ID columns' headers and every
row's ID values, wrapped as they may be, and each further column in one panel only. A second
table has a cell of two paragraphs (a blank line between them), which pdflatex must take. Small
tables with other ID columns marked show which columns a panel repeats: those up to the last
ID column, or none.

argv: kelhost, output directory."""
import json
import os
import re
import shutil
import sys
import tempfile

from check_latex import compile_tex, fail, run

COLUMNS = 12
ROWS = 3
SUBJECT = ["Subject %d of the long-term follow-up cohort, centre north" % r for r in range(ROWS)]
SITE = ["Site %d: university hospital department of medicine" % r for r in range(ROWS)]
PARAGRAPHS = "Paragraph one ends here.\n\nParagraph two follows it."


def job():
    columns = [{"header": "Subject", "id": True}, {"header": "Site", "id": True}]
    columns += [{"header": "Measure%02d" % c, "type": "numeric", "format": "12.3"}
                for c in range(COLUMNS)]
    rows = [[SUBJECT[r], SITE[r]] + [1000 * r + c + 0.125 for c in range(COLUMNS)]
            for r in range(ROWS)]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": "tagsets.latex", "file": "stubs.tex"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "Stubs", "columns": columns, "rows": rows},
                {"kind": "table", "name": "Paragraphs",
                 "columns": [{"header": "Key"}, {"header": "Text"}],
                 "rows": [["k1", PARAGRAPHS]]}]}]}


# Which columns stand in every panel, as the \keltable line writes them (the columns before
# its first |): those up to the last ID column, marked or not; none without an ID column.
STUB_CASES = [
    ((True, True, False), "cc|c|"),
    ((False, True, False), "cc|c|"),
    ((True, False, False), "c|cc|"),
    ((False, False, False), "ccc|"),
]


def check_stub_groups(kelhost, out_dir):
    for ids, written in STUB_CASES:
        columns = [{"header": "c%d" % i, "id": marked} for i, marked in enumerate(ids)]
        case = {"options": {"GENERIC": True},
                "destinations": [{"name": "tagsets.latex", "file": "ids.tex"}],
                "procedures": [{"name": "PRINT", "output": [
                    {"kind": "table", "name": "Ids", "columns": columns, "rows": [["a", "b", "c"]]}]}]}
        job_path = os.path.join(out_dir, "ids.json")
        with open(job_path, "w", encoding="utf-8") as f:
            json.dump(case, f)
        r = run([kelhost, job_path, "-o", out_dir])
        if r.returncode != 0:
            fail("kelhost: exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
        tex = open(os.path.join(out_dir, "ids.tex"), encoding="utf-8").read()
        if "\n\\keltable{%s}\n" % written not in tex:
            fail("ID columns %r: the table is not written \\keltable{%s}" % (ids, written))


def main():
    kelhost, out_dir = sys.argv[1:3]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    job_path = os.path.join(out_dir, "stubs.json")
    with open(job_path, "w", encoding="utf-8") as f:
        json.dump(job(), f)
    r = run([kelhost, job_path, "-o", out_dir])
    if r.returncode != 0:
        fail("kelhost: exit %d\n%s%s" % (r.returncode, r.stdout, r.stderr))
    tex = open(os.path.join(out_dir, "stubs.tex"), encoding="utf-8").read()
    panels = tex.count("\\keltable")
    work = tempfile.mkdtemp(prefix="kel_latex_stubs_")
    try:
        pdf = compile_tex(os.path.join(out_dir, "stubs.tex"), work)
        text = run(["pdftotext", pdf, "-"]).stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)
    flat = " ".join(text.split())
    for paragraph in PARAGRAPHS.split("\n\n"):
        if paragraph not in flat:
            fail("the PDF does not read back %r" % paragraph)
    words = re.findall(r"\S+", text)
    found = {w: words.count(w) for w in ["Subject", "Site"] + ["Measure%02d" % c
                                                               for c in range(COLUMNS)]}
    shown = sum(1 for c in range(COLUMNS) if found["Measure%02d" % c] == 1)
    if shown != COLUMNS:
        fail("each further column is not shown once: %r" % found)
    # Each panel shows the two headers and each row's two values, which begin with them.
    count, left = divmod(found["Subject"], 1 + ROWS)
    if left or count < 2:
        fail("Subject is not in 2 or more whole panels: %r (%d tables written)" % (found, panels))
    if found["Site"] != found["Subject"]:
        fail("the Site column is not in every one of %d panels: %r" % (count, found))
    for value in SUBJECT + SITE:
        tail = value.split()[-1]  # a wrapped value's last word
        if words.count(tail) < count:
            fail("%r is not in every panel" % value)
    check_stub_groups(kelhost, out_dir)


if __name__ == "__main__":
    main()
    print("ok")
