#!/usr/bin/env python3
"""Processor time of kelhost writing one data set for each of N procedures: one DS request
(MATCH_ALL, persisting over the procedures) selects each procedure's table, so the library
ends with N data sets (T, T1, T2 ...). Work in proportion to the data sets keeps the time a
data set flat as N doubles; the program ends with 1 when the largest N takes more than 1.5
times the smallest's time a data set, 2 when a run failed or its library lacks a data set.

usage: bench/many_data_sets.py KELHOST [N...]   (default 750 1500 3000)
Build KELHOST optimised (scripts/configure-optimised.sh)."""
import json
import os
import pathlib
import resource
import sqlite3
import subprocess
import sys
import tempfile

ALLOWED_GROWTH = 1.5


def make_job(n):
    procedures = [{"name": f"P{i}", "output": [{
        "kind": "table", "name": "T",
        "columns": [{"header": "a"}, {"header": "b", "type": "numeric"}],
        "rows": [[f"x{i}", i]]}]} for i in range(n)]
    request = {"select": ["T"], "library": "L", "member": "T", "match_all": True,
               "persist": "proc"}
    return {"options": {"GENERIC": True}, "libraries": {"L": "l.db"},
            "destinations": [{"name": "DS", "requests": [request]}],
            "procedures": procedures}


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(kelhost, n, work):
    path = work / f"job{n}.json"
    path.write_text(json.dumps(make_job(n)))
    out = work / f"out{n}"
    before = children_cpu()
    done = subprocess.run([kelhost, str(path), "-o", str(out)], capture_output=True, text=True)
    seconds = children_cpu() - before
    if done.returncode != 0:
        sys.exit(f"{n} procedures: kelhost ended {done.returncode}\n{done.stderr[-3000:]}")
    with sqlite3.connect(out / "l.db") as db:
        tables = db.execute("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                            "AND name NOT LIKE '\\_kel\\_%' ESCAPE '\\'").fetchone()[0]
        last = db.execute(f'SELECT a, b FROM "T{n - 1}"').fetchall()
    if tables != n or last != [(f"x{n - 1}", float(n - 1))]:
        print(f"{n} procedures: the library holds {tables} data sets, the last {last}")
        sys.exit(2)
    return seconds


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kelhost = os.path.abspath(sys.argv[1])
    counts = [int(n) for n in sys.argv[2:]] or [750, 1500, 3000]
    per_data_set = []
    with tempfile.TemporaryDirectory() as scratch:
        for n in counts:
            seconds = run(kelhost, n, pathlib.Path(scratch))
            per_data_set.append(seconds / n)
            print(f"{n:6d} data sets: cpu {seconds:7.2f} s, {seconds / n * 1e3:6.2f} ms a data set")
    growth = per_data_set[-1] / per_data_set[0]
    print(f"time a data set grows x{growth:.2f} from {counts[0]} to {counts[-1]} "
          f"(allowed x{ALLOWED_GROWTH}): {'linear' if growth <= ALLOWED_GROWTH else 'GROWS'}")
    return 0 if growth <= ALLOWED_GROWTH else 1


if __name__ == "__main__":
    sys.exit(main())
