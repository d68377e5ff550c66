#!/usr/bin/env python3
"""Instructions (valgrind --tool=callgrind) of kelhost printing a table cut into panels: N
columns and three rows through a printed destination (GENERIC set), for growing N, with the
instructions a column. Linear work in the columns keeps the figure a column flat as N doubles.

usage: bench/wide_columns.py KELHOST [DESTINATION] [COLUMNS...]   (default PS 750 1500 3000)
Build KELHOST optimised (scripts/configure-optimised.sh); the load does not move the counts."""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

FILES = {"PS": "wide.ps", "PDF": "wide.pdf", "PCL": "wide.pcl", "PRINTER": "wide.prn"}


def instructions(kelhost, job, work):
    path = work / "job.json"
    path.write_text(json.dumps(job))
    done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={work / 'cg.out'}",
                           kelhost, str(path), "-o", str(work / "out")], capture_output=True)
    if done.returncode != 0:
        sys.exit(done.stderr.decode(errors="replace"))
    found = re.search(r"Collected : (\d+)", done.stderr.decode(errors="replace"))
    if not found:
        sys.exit("callgrind gave no count")
    return int(found.group(1))


def main():
    kelhost = sys.argv[1]
    rest = sys.argv[2:]
    destination = rest.pop(0) if rest and not rest[0].isdigit() else "PS"
    counts = [int(n) for n in rest] or [750, 1500, 3000]
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        for n in counts:
            job = {"options": {"GENERIC": True},
                   "destinations": [{"name": destination, "file": FILES[destination]}],
                   "procedures": [{"name": "P", "output": [
                       {"kind": "table", "columns": [{"header": f"C{i}"} for i in range(n)],
                        "rows": [[str(i) for i in range(n)]] * 3}]}]}
            total = instructions(kelhost, job, work)
            print(f"{destination} {n} columns: {total / 1e6:,.1f} M instructions, "
                  f"{total / n / 1e6:.2f} M a column")


if __name__ == "__main__":
    main()
