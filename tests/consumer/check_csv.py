"""Runs kelhost on a job through the CSV destination and reads report.csv back with Python's
csv module: every record must hold exactly the cells of the job's table, titles, by-line,
tree and listing, and the whole file must equal the expected one byte for byte.

argv: kelhost, output directory, job file, expected report, expected contents."""
import csv
import difflib
import io
import json
import pathlib
import sys

import kelrun




def expected_records(job):
    """The records a spreadsheet reader must see, built from the job's own texts."""
    title = job["titles"][0]
    footnote = job["footnotes"][0]
    procedure = job["procedures"][0]
    table, group, listing, graph = procedure["output"]
    headers = [column["header"] for column in table["columns"]]
    spans = {span["text"]: span for span in table["spans"]}
    odd_row = table["rows"][2]
    tree = group["output"][0]
    lines = [line["text"] for line in listing["lines"]]
    return [
        [title],
        table["titles"],
        # Head rows: the widest span first, then the name and remark (two rows high) beside
        # the span over the measures, then the measures' own headers, the columns below the
        # name and the remark empty: every record has a field for every column.
        ["Class data", "", "", ""],
        [headers[0], "Measures", "", headers[4]],
        ["", headers[2], headers[3], ""],
        ["Alfred", "69.0", "112.50", "tall"],
        # A missing number is written as given ("."), a missing text as nothing.
        ["Alice", "56.5", ".", ""],
        [odd_row[0], "65.3", "98.00", odd_row[4]],
        [spans["Source: the class list"]["text"], "", "", ""],
        table["footnotes"],
        [],
        [footnote],
        [title],
        [group["byline"]],
        [tree["title"], ""],
        [tree["entries"][0]["name"], tree["entries"][0]["value"]],
        # A value of several lines keeps its lines in one field.
        [tree["entries"][1]["name"], "\n".join([tree["entries"][1]["value"]] + tree["entries"][1]["lines"])],
        [],
        # The listing's lines come as one field of lines.
        ["".join(line + "\n" for line in lines)],
        [],
        # A graph is the name of its picture file; the page's footnotes stay with the graph.
        [graph["name"].lower() + ".png"],
        [],
    ]






def main():
    kelhost, out_dir, job_path, expected_report, expected_contents = sys.argv[1:6]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    report = out_dir / "report.csv"
    written = report.read_bytes()

    failures = []
    records = list(csv.reader(io.StringIO(written.decode("latin-1"), newline="")))
    want = expected_records(job)
    if records != want:
        failures.append("records read back differ:\n" + "\n".join(
            difflib.unified_diff([repr(r) for r in want], [repr(r) for r in records],
                                 "expected", "read", lineterm="")))
    picture = records[-2][0] if len(records) > 1 and records[-2] else ""
    if not (out_dir / picture).is_file():
        failures.append(f"the graph's record {picture!r} names no file kelhost wrote")
    special = job["procedures"][0]["output"][0]["rows"][2][0]
    if not any(special in record for record in records):
        failures.append(f"the cell {special!r} is not read back whole")

    contents = list(csv.reader(io.StringIO(
        (out_dir / "contents.csv").read_bytes().decode("latin-1"), newline="")))
    texts = [entry[0] for entry in contents]
    if texts != kelrun.contents_texts(job):
        failures.append(
            f"contents entries {texts!r}, expected {kelrun.contents_texts(job)!r}")
    for entry in contents:
        if len(entry) != 3 or not entry[1].isdigit() or not entry[2].startswith("report.csv#"):
            failures.append(f"contents entry {entry!r} is not text, level, link into report.csv")

    for name, expected_path in ((report.name, expected_report), ("contents.csv", expected_contents)):
        failures += kelrun.pin_difference(out_dir / name, expected_path)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
