#!/usr/bin/env python3
"""Instructions (valgrind --tool=callgrind) of kelhost printing a table cut into panels: N
columns and three rows through a printed destination or RTF (GENERIC set), for growing N, with
the instructions a column. Linear work in the columns keeps the figure a column flat as N
doubles. With --time, the processor time (user and system) of a plain run instead, and with
--keep DIR the files written are left in DIR/N (to compare two builds' files with cmp).

usage: bench/wide_columns.py [--time] [--keep DIR] KELHOST [DESTINATION] [COLUMNS...]
       (default PS 750 1500 3000)
Build KELHOST optimised (scripts/configure-optimised.sh); the load does not move the counts."""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

FILES = {"PS": "wide.ps", "PDF": "wide.pdf", "PCL": "wide.pcl", "PRINTER": "wide.prn",
         "RTF": "wide.rtf"}


def run(kelhost, job, work, timed):
    path = work / "job.json"
    path.write_text(json.dumps(job))
    command = [kelhost, str(path), "-o", str(work / "out")]
    if timed:
        before = os.times()
        done = subprocess.run(command, capture_output=True)
        after = os.times()
        spent = (after.children_user - before.children_user) + \
            (after.children_system - before.children_system)
    else:
        done = subprocess.run(["valgrind", "--tool=callgrind",
                               f"--callgrind-out-file={work / 'cg.out'}"] + command,
                              capture_output=True)
    if done.returncode != 0:
        sys.exit(done.stderr.decode(errors="replace"))
    if timed:
        return spent
    found = re.search(r"Collected : (\d+)", done.stderr.decode(errors="replace"))
    if not found:
        sys.exit("callgrind gave no count")
    return int(found.group(1))


def main():
    rest = sys.argv[1:]
    timed = "--time" in rest
    if timed:
        rest.remove("--time")
    keep = None
    if "--keep" in rest:
        at = rest.index("--keep")
        keep = pathlib.Path(rest[at + 1])
        del rest[at:at + 2]
    kelhost = rest.pop(0)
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
            found = run(kelhost, job, work, timed)
            if timed:
                print(f"{destination} {n} columns: {found:.2f} s processor time")
            else:
                print(f"{destination} {n} columns: {found / 1e6:,.1f} M instructions, "
                      f"{found / n / 1e6:.2f} M a column")
            if keep:
                shutil.copytree(work / "out", keep / str(n), dirs_exist_ok=True)


if __name__ == "__main__":
    main()
