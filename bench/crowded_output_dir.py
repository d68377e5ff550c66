#!/usr/bin/env python3
"""Processor time (user and system) of kelhost runs whose cost must not follow the output
directory's size: 12 CSV destinations into an empty folder and into one that already holds
FILES other files, and N CSV destinations (each its own file) as N doubles. A run that looked
at the whole folder for each file it opened took the folder's size times its files. The
program ends with 1 when the crowded folder's run takes more than 1.5 times the empty one's,
or the time a destination grows more than 1.5 times from the smallest N to the largest; 2 when
a run failed or did not list its files.

usage: bench/crowded_output_dir.py KELHOST [FILES [N...]]   (default 100000; 500 1000 2000)
Build KELHOST optimised (scripts/configure-optimised.sh)."""
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile

ALLOWED_GROWTH = 1.5


def make_job(destinations):
    return {"options": {"GENERIC": True},
            "destinations": [{"name": "CSV", "file": f"d{i}.csv"} for i in range(destinations)],
            "procedures": [{"name": "P", "output": [{
                "kind": "table", "name": "T",
                "columns": [{"header": "a"}, {"header": "b", "type": "numeric"}],
                "rows": [["x", 1]]}]}]}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(kelhost, destinations, out, work):
    path = work / f"job{destinations}.json"
    path.write_text(json.dumps(make_job(destinations)))
    before = children_cpu()
    done = subprocess.run([kelhost, str(path), "-o", str(out)], capture_output=True, text=True)
    seconds = children_cpu() - before
    listed = done.stdout.count("kelhost: wrote ")
    if done.returncode != 0 or listed != destinations:
        print(f"{destinations} destinations: status {done.returncode}, {listed} files listed\n"
              f"{done.stderr[-3000:]}")
        sys.exit(2)
    return seconds


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kelhost = os.path.abspath(sys.argv[1])
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    counts = [int(n) for n in sys.argv[3:]] or [500, 1000, 2000]
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        empty = run(kelhost, 12, work / "empty", work)
        crowded_dir = work / "crowded"
        crowded_dir.mkdir()
        for i in range(files):
            (crowded_dir / f"other{i}.txt").touch()
        crowded = run(kelhost, 12, crowded_dir, work)
        folder_growth = crowded / empty
        print(f"12 destinations: cpu {empty:6.2f} s into an empty folder, {crowded:6.2f} s into "
              f"one of {files} files (x{folder_growth:.2f}, allowed x{ALLOWED_GROWTH})")
        per_destination = []
        for n in counts:
            seconds = run(kelhost, n, work / f"out{n}", work)
            per_destination.append(seconds / n)
            print(f"{n:6d} destinations: cpu {seconds:7.2f} s, {seconds / n * 1e3:6.2f} ms a "
                  f"destination")
    growth = per_destination[-1] / per_destination[0]
    print(f"time a destination grows x{growth:.2f} from {counts[0]} to {counts[-1]} "
          f"(allowed x{ALLOWED_GROWTH})")
    flat = folder_growth <= ALLOWED_GROWTH and growth <= ALLOWED_GROWTH
    print("flat" if flat else "GROWS")
    return 0 if flat else 1


if __name__ == "__main__":
    sys.exit(main())
