#!/usr/bin/env python3
"""Processor time of a printed table whose every row holds one word beyond the printer's code
page (Greek, Cyrillic, CJK, Arabic or symbols, in turn), beside the same table in Latin text:
10 columns, ROWS rows (10,000 by default), through PS (and whatever destinations are named).
Each job runs five times, each a kelhost process of its own; the least processor time (user
and system) of each is judged: the mixed table may take at most 1.3 times the Latin one.

usage: bench/fallback_table.py KELHOST [ROWS] [DESTINATION...]   (default 10000 PS)
Prints a line per run: destination, table, least and most processor seconds, bytes written.
Exits 1 when a mixed table takes more than 1.3 times its Latin one, 2 when a run fails."""
import json
import os
import pathlib
import sys
import tempfile

WORDS = ["λόγος", "ёлка", "東京", "مرحبا", "≥ 65", "Ωμέγα", "Щука", "注記"]
RUNS = 5
ALLOWED = 1.3
SUFFIX = {"PS": "ps", "PDF": "pdf", "PCL": "pcl"}


def job(destination, rows, mixed):
    columns = [{"header": "Id", "type": "numeric", "format": "8"}, {"header": "Name"},
               {"header": "Region"}, {"header": "Code"}, {"header": "Note"},
               {"header": "Height", "type": "numeric", "format": "6.1"},
               {"header": "Weight", "type": "numeric", "format": "7.2"},
               {"header": "Ratio", "type": "numeric", "format": "8.4"},
               {"header": "Count", "type": "numeric"},
               {"header": "Score", "type": "numeric", "format": "5.1"}]
    regions = ["North", "South", "East", "West", "Centre"]
    table = [[i, f"Name {i:06d}", regions[i % 5], f"C{i % 10000:04d}",
              WORDS[i % len(WORDS)] if mixed else "plain text", 150 + (i % 400) / 10,
              40 + (i % 9000) / 100, (i % 1000) / 997, i % 50, (i % 1000) / 10] for i in range(rows)]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": destination, "file": f"table.{SUFFIX.get(destination, 'out')}"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "Table", "columns": columns, "rows": table}]}]}


def processor_time(kelhost, path, out):
    """One run's user and system seconds, or None when kelhost failed."""
    pid = os.fork()
    if pid == 0:
        fd = os.open(os.devnull, os.O_WRONLY)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.execv(kelhost, [kelhost, str(path), "-o", str(out)])
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        return None
    return usage.ru_utime + usage.ru_stime


def main():
    kelhost = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 10_000
    destinations = sys.argv[3:] or ["PS"]
    worst = 0
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        for destination in destinations:
            least = {}
            for mixed in (False, True):
                name = "mixed" if mixed else "latin"
                path = work / f"{destination}-{name}.json"
                path.write_text(json.dumps(job(destination, rows, mixed), ensure_ascii=False), encoding="utf-8")
                times = [processor_time(kelhost, path, work / name) for _ in range(RUNS)]
                if None in times:
                    print(f"{destination} {name}: kelhost failed")
                    return 2
                least[mixed] = min(times)
                written = sum(f.stat().st_size for f in (work / name).iterdir())
                print(f"{destination} {name} {rows} rows: {min(times):.3f} s (most {max(times):.3f} s), "
                      f"{written} bytes")
            ratio = least[True] / least[False]
            print(f"{destination} mixed / latin: {ratio:.2f} (at most {ALLOWED})")
            if ratio > ALLOWED:
                worst = 1
    return worst


if __name__ == "__main__":
    sys.exit(main())
