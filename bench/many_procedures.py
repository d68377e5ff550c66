#!/usr/bin/env python3
"""Processor time of kelhost printing N procedures, each with a one-row table and its
contents entries, as PDF and as PS (with pdfmarks): every procedure adds nodes to the
printed document's contents tree, which becomes the outline at the end. Work in proportion
to the procedures keeps the time a procedure flat as N doubles; the program ends with 1
when the largest N takes more than 1.5 times the smallest's time a procedure, 2 when a run
failed or its PDF lacks an outline entry of the last procedure.

usage: bench/many_procedures.py KELHOST [N...]   (default 5000 10000 20000)
Build KELHOST optimised (scripts/configure-optimised.sh)."""
import json
import os
import pathlib
import resource
import subprocess
import sys
import tempfile

ALLOWED_GROWTH = 1.5


def make_job(n):
    procedures = [{"name": f"P{i}", "output": [{
        "kind": "table", "name": "T", "label": f"Table {i}",
        "columns": [{"header": "a"}, {"header": "b", "type": "numeric"}],
        "rows": [[f"x{i}", i]]}]} for i in range(n)]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": "PDF", "file": "t.pdf"},
                             {"name": "PS", "file": "t.ps", "pdfmark": True}],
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
    title = f"Table {n - 1}"
    # The PDF writes an outline title as UTF-16 in octal escapes.
    pdf_title = "".join(f"\\{b:03o}" for b in ("\ufeff" + title).encode("utf-16-be"))
    for name, last in (("t.pdf", pdf_title), ("t.ps", title)):
        if f"({last})".encode() not in (out / name).read_bytes():
            print(f"{n} procedures: {name} lacks the last procedure's outline entry")
            sys.exit(2)
    return seconds


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kelhost = os.path.abspath(sys.argv[1])
    counts = [int(n) for n in sys.argv[2:]] or [5000, 10000, 20000]
    per_procedure = []
    with tempfile.TemporaryDirectory() as scratch:
        for n in counts:
            seconds = run(kelhost, n, pathlib.Path(scratch))
            per_procedure.append(seconds / n)
            print(f"{n:6d} procedures: cpu {seconds:7.2f} s, {seconds / n * 1e3:6.3f} ms a procedure")
    growth = per_procedure[-1] / per_procedure[0]
    print(f"time a procedure grows x{growth:.2f} from {counts[0]} to {counts[-1]} "
          f"(allowed x{ALLOWED_GROWTH}): {'linear' if growth <= ALLOWED_GROWTH else 'GROWS'}")
    return 0 if growth <= ALLOWED_GROWTH else 1


if __name__ == "__main__":
    sys.exit(main())
