#!/usr/bin/env python3
"""The examples docs/kelhost-jobs.md walks through, run as it tells a user to, and read back:
- examples/double_byte (a double-byte font of a job's own): copied, its catalog made by its
  script, kelhost run in the copy; no face list goes without a font, pdffonts lists the faces
  embedded as subset CID fonts with text maps, and pdftotext reads every Japanese text back.
  The docs show its job and style files as they are.
- examples/id_columns.json through tagsets.latex: pdflatex sets the wide table as several
  panels, and every panel opens with both ID columns and every row's region and product,
  while each quarter's values come once. The docs show its first table line.

argv: kelhost, output directory, source directory."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(command, cwd, what):
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{what} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
        return None
    return result.stdout + result.stderr


def fenced_blocks(doc):
    return re.findall(r"```[a-z]*\n(.*?)```\n", doc, re.S)


def check_double_byte(kelhost, out, source, doc):
    example = source / "examples" / "double_byte"
    copy = out / "double_byte"
    shutil.copytree(example, copy)
    if run([sys.executable, "-B", "make_catalog.py"], copy, "make_catalog.py") is None:
        return
    log = run([kelhost, "job.json", "-o", "out"], copy, "kelhost on the double-byte example")
    if log is None:
        return
    if "No font of the list" in log:
        fail("the example's font is not found:\n" + log)
    pdf = copy / "out" / "sales.pdf"
    fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True).stdout
    cid = [line.split() for line in fonts.splitlines()[2:] if "CID TrueType" in line]
    if not cid or any(f[-5:-2] != ["yes", "yes", "yes"] for f in cid):
        fail(f"pdffonts lists no embedded, subset, mapped CID faces:\n{fonts}")
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout
    job = json.loads((example / "job.json").read_text(encoding="utf-8"))
    table = job["procedures"][0]["output"][0]
    wanted = job["titles"] + [c["header"] for c in table["columns"]] + [r[0] for r in table["rows"]]
    missing = [w for w in wanted if w not in text]
    if missing:
        fail(f"pdftotext does not read back {missing}:\n{text}")
    blocks = fenced_blocks(doc)
    for name in ("job.json", "style.json"):
        if (example / name).read_text(encoding="utf-8") not in blocks:
            fail(f"docs/kelhost-jobs.md does not show examples/double_byte/{name} as it is")


def check_id_columns(kelhost, out, source, doc):
    job = source / "examples" / "id_columns.json"
    target = out / "id_columns"
    if run([kelhost, str(job), "-o", str(target)], out, "kelhost on id_columns.json") is None:
        return
    tex = (target / "id_columns.tex").read_text(encoding="utf-8")
    start = re.search(r"^\\keltable\{[^}]*\}$", tex, re.M)
    if not start or start.group(0) not in doc:
        fail(f"docs/kelhost-jobs.md does not show the table's start {start and start.group(0)!r}")
    if run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error", "id_columns.tex"], target,
           "pdflatex") is None:
        return
    text = subprocess.run(["pdftotext", "-layout", str(target / "id_columns.pdf"), "-"],
                          capture_output=True, text=True).stdout
    panels = [p for p in re.split(r"\n\s*\n", text) if "Region" in p]
    spec = json.loads(job.read_text())["procedures"][0]["output"][0]
    if len(panels) < 2:
        fail(f"the table is not cut into panels:\n{text}")
    for panel in panels:
        lines = panel.splitlines()
        if not re.match(r"\s*Region\s+Product\s", lines[0]):
            fail(f"a panel does not open with the ID columns:\n{panel}")
        for row in spec["rows"]:
            if not any(re.match(rf"\s*{row[0]}\s+{row[1]}\s", line) for line in lines):
                fail(f"a panel lacks the row {row[0]} {row[1]}:\n{panel}")
    # Each quarter's values are in one panel only, after the ID columns.
    for column, _ in enumerate(spec["columns"][2:], start=2):
        holding = [p for p in panels if all(re.search(rf"\b{r[column]}\b", p) for r in spec["rows"])]
        if len(holding) != 1:
            fail(f"the values of {spec['columns'][column]['header']!r} are in {len(holding)} panels")


def main():
    kelhost = str(pathlib.Path(sys.argv[1]).resolve())
    out_dir, source = pathlib.Path(sys.argv[2]).resolve(), pathlib.Path(sys.argv[3]).resolve()
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    doc = (source / "docs" / "kelhost-jobs.md").read_text(encoding="utf-8")
    check_double_byte(kelhost, out_dir, source, doc)
    check_id_columns(kelhost, out_dir, source, doc)


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
