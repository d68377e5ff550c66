#!/usr/bin/env python3
"""Time kelhost on texts of growing length, to show that the time stays linear in the text:
a table label and a cell of N megabytes through HTML, a cell of N/4 megabytes printed through
PS and PDF (wrapped into lines over pages: words, and a run without blanks of ASCII or of
two-byte letters cut between characters), N thousand object titles, and a table of N * 375
columns printed through PS (cut into panels).

usage: bench/long_texts.py KELHOST [MEGABYTES...]   (default 1 2 4 8)
Prints one line per run: what, size, seconds, seconds per megabyte (or per thousand)."""
import json
import pathlib
import subprocess
import sys
import tempfile
import time


def run(kelhost, job, work):
    path = work / "job.json"
    path.write_text(json.dumps(job))
    start = time.monotonic()
    done = subprocess.run([kelhost, str(path), "-o", str(work / "out")], capture_output=True)
    if done.returncode != 0:
        sys.exit(done.stderr.decode(errors="replace"))
    return time.monotonic() - start


def main():
    kelhost = sys.argv[1]
    sizes = [float(s) for s in sys.argv[2:]] or [1, 2, 4, 8]
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        for size in sizes:
            text = "word " * int(size * 1024 * 1024 / 5)
            job = {"destinations": [{"name": "HTML", "file": "page.html"}],
                   "procedures": [{"name": "P", "output": [
                       {"kind": "table", "label": text, "columns": [{"header": "A"}],
                        "rows": [[text]]}]}]}
            seconds = run(kelhost, job, work)
            print(f"label+cell {size:g} MB: {seconds:.2f} s, {seconds / size:.2f} s/MB")
        for destination in ["PS", "PDF"]:
            for what, piece in [("cell", "word "), ("run", "x"), ("Cyrillic run", "\u0416")]:
                for size in sizes:
                    count = int(size / 4 * 1024 * 1024 / len(piece.encode()))
                    text = piece * count
                    job = {"destinations": [{"name": destination, "file": "page.out"}],
                           "procedures": [{"name": "P", "output": [
                               {"kind": "table", "columns": [{"header": "A"}], "rows": [[text]]}]}]}
                    seconds = run(kelhost, job, work)
                    print(f"{destination} {what} {size / 4:g} MB: {seconds:.2f} s, "
                          f"{seconds / size * 4:.2f} s/MB")
        for size in sizes:
            count = int(size * 375)
            job = {"destinations": [{"name": "PS", "file": "page.ps"}],
                   "procedures": [{"name": "P", "output": [
                       {"kind": "table", "columns": [{"header": f"C{i}"} for i in range(count)],
                        "rows": [[str(i) for i in range(count)]] * 3}]}]}
            seconds = run(kelhost, job, work)
            print(f"PS columns {count}: {seconds:.2f} s, {seconds / size:.2f} s per 375")
        for size in sizes:
            count = int(size * 1000)
            job = {"destinations": [{"name": "HTML", "file": "page.html"}],
                   "procedures": [{"name": "P", "output": [
                       {"kind": "tree", "titles": ["title %d" % i]} for i in range(count)]}]}
            seconds = run(kelhost, job, work)
            print(f"objects {count}: {seconds:.2f} s, {seconds / size:.2f} s/thousand")


if __name__ == "__main__":
    main()
