"""Runs kelhost on a job through the CSV destination and reads report.csv back with Python's
csv module: every record must hold exactly the cells of the job's table, titles, by-line,
tree and listing, and the whole file must equal the expected one byte for byte.

argv: kelhost, output directory, job file, expected file."""
import csv
import difflib
import io
import json
import pathlib
import shutil
import subprocess
import sys


def run_kelhost(kelhost, out_dir, job):
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    run = subprocess.run([kelhost, str(job), "-o", str(out_dir)], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")


def expected_records(job):
    """The records a spreadsheet reader must see, built from the job's own texts."""
    title = job["titles"][0]
    footnote = job["footnotes"][0]
    procedure = job["procedures"][0]
    table, group, listing = procedure["output"]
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
        # name and the remark empty (the remark's left off at the record's end).
        ["Class data", "", "", ""],
        [headers[0], "Measures", "", headers[4]],
        ["", headers[2], headers[3]],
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
        # The agent writes the page's footnotes at the procedure's end and again at the run's.
        [footnote],
        [footnote],
    ]


def main():
    kelhost, out_dir, job_path, expected_path = sys.argv[1:5]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    run_kelhost(kelhost, out_dir, job_path)
    written = (out_dir / "report.csv").read_bytes()

    failures = []
    records = list(csv.reader(io.StringIO(written.decode("latin-1"), newline="")))
    want = expected_records(job)
    if records != want:
        failures.append("records read back differ:\n" + "\n".join(
            difflib.unified_diff([repr(r) for r in want], [repr(r) for r in records],
                                 "expected", "read", lineterm="")))
    special = job["procedures"][0]["output"][0]["rows"][2][0]
    if not any(special in record for record in records):
        failures.append(f"the cell {special!r} is not read back whole")

    expected = pathlib.Path(expected_path).read_bytes()
    if written != expected:
        failures.append("report.csv differs from " + expected_path + ":\n" + "\n".join(
            difflib.unified_diff(expected.decode("latin-1").splitlines(),
                                 written.decode("latin-1").splitlines(),
                                 "expected", "written", lineterm="")))
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
