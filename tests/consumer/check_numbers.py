"""Runs kelhost on a job of numbers in w.d formats through CSV, XML, HTML and LaTeX and reads the CSV
table back with Python's csv module. Each cell must keep its field: no wider than its format,
asterisks only when even the shortest exponent form does not fit, otherwise a number that
reads back within half a unit of its last digit, never a negative zero; and the cases users
met (1e300 cut into 63 digits of another number, 2.5 shown as 2, -0 shown) read as they must.

argv: kelhost, output directory, job file."""
import csv
import decimal
import io
import json
import math
import pathlib
import sys

import kelrun

# (row case, format, text read back): the faults users met, pinned.
PINNED = [
    ("huge", "8.2", "1E300"),
    ("huge negative", "8.2", "-1E300"),
    ("near the largest", "8.2", "1.80E308"),
    ("half", "8.", "3"),
    ("negative half", "8.", "-3"),
    ("negative zero", "8.", "0"),
    ("small negative", "8.", "0"),
    ("millions", "3.1", "1E6"),
    ("millions", "8.2", "1234568"),
    ("huge", "1.", "*"),
    ("tiny negative", "8.2", "0.00"),
    ("missing", "8.2", "."),
    # Fifteen significant digits, then zeros: not the binary expansion's 1234567.8910000001.
    ("millions", "20.10", "1234567.8910000000"),
    ("millions", "32.10", "1234567.8910000000"),
    ("a third", "20.10", "0.3333333333"),
]

# The markup destinations format numbers through the same routine: each file holds the
# millions' 20.10 text, and none the binary expansion's noise.
MARKUP_FILES = ["numbers.xml", "numbers.html", "numbers.tex"]


def shortest_exponent_length(value):
    power = math.floor(math.log10(abs(value)))
    return (1 if value < 0 else 0) + 2 + len(str(power))


def check_cell(value, fmt, text):
    """What is wrong with text as the value's cell in format fmt, or None."""
    width = int(fmt.split(".")[0])
    if len(text) > width:
        return f"{len(text)} characters in a field of {width}"
    if value is None:
        return None if text == "." else "a missing value is not '.'"
    if text and set(text) == {"*"}:
        if len(text) != width or value == 0 or width >= shortest_exponent_length(value):
            return "asterisks where the value fits"
        return None
    # Read as a decimal: a rounded 1.80E308 is above the largest double.
    try:
        read = decimal.Decimal(text)
    except decimal.InvalidOperation:
        return "not a number"
    if text.startswith("-") and read == 0:
        return "a negative zero"
    # Half a unit of the last digit shown, against the double's exact value (rounding from
    # its shortest digits may differ from that by the double's own rounding, far less); past
    # the fifteenth significant digit a field shows zeros, up to half a unit of the fifteenth
    # away.
    half = decimal.Decimal(5).scaleb(read.as_tuple().exponent - 1)
    exact = decimal.Decimal(value)
    if abs(read - exact) > half + abs(exact).scaleb(-14):
        return f"reads back as {read}, more than half a unit from the value"
    return None


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    records = list(csv.reader(io.StringIO(
        (out_dir / "numbers.csv").read_bytes().decode("utf-8"), newline="")))
    table = job["procedures"][0]["output"][0]
    formats = [column.get("format") for column in table["columns"]]
    headers = [column["header"] for column in table["columns"]]

    failures = []
    if headers not in records:
        sys.exit(f"no header record {headers!r} in {records!r}")
    start = records.index(headers) + 1
    body = {record[0]: record for record in records[start:start + len(table["rows"])]}
    for row in table["rows"]:
        record = body.get(row[0])
        if record is None or len(record) != len(row):
            failures.append(f"the row {row[0]!r} reads back as {record!r}")
            continue
        for value, fmt, text in zip(row[1:], formats[1:], record[1:]):
            problem = check_cell(value, fmt, text)
            if problem:
                failures.append(f"{row[0]} in {fmt}: {text!r}: {problem}")
    for case, fmt, want in PINNED:
        got = body.get(case, [None] * len(formats))[formats.index(fmt)]
        if got != want:
            failures.append(f"{case} in {fmt} reads {got!r}, expected {want!r}")
    for name in MARKUP_FILES:
        text = (out_dir / name).read_text(encoding="utf-8")
        if "1234567.8910000000" not in text or "1234567.8910000001" in text:
            failures.append(f"{name} does not show 1234567.891 in 20.10 as 1234567.8910000000")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
