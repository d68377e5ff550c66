#!/usr/bin/env python3
"""Time kelhost on an object title and footnote of N characters without a break in them, through
tagsets.xml and PDF, to show that the time stays linear in the length of the text.

usage: bench/long_titles.py KELHOST [CHARACTERS...]   (default 5000 10000 20000)
Prints one line per run: characters, seconds, seconds per thousand characters."""
import json
import pathlib
import subprocess
import sys
import tempfile
import time


def main():
    kelhost = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [5000, 10000, 20000]
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        for size in sizes:
            text = "a" * size
            job = {"destinations": [{"name": "tagsets.xml", "file": "out.xml"},
                                    {"name": "PDF", "file": "out.pdf"}],
                   "procedures": [{"name": "P", "output": [
                       {"kind": "table", "titles": [text], "footnotes": [text],
                        "columns": [{"header": "A"}], "rows": [["x"]]}]}]}
            path = work / "job.json"
            path.write_text(json.dumps(job))
            start = time.monotonic()
            done = subprocess.run([kelhost, str(path), "-o", str(work / "out")],
                                  capture_output=True)
            seconds = time.monotonic() - start
            if done.returncode != 0:
                sys.exit(done.stderr.decode(errors="replace"))
            print(f"title+footnote {size} characters: {seconds:.2f} s, "
                  f"{seconds * 1000 / size:.3f} s per thousand")


if __name__ == "__main__":
    main()
