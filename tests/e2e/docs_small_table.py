"""Runs examples/small_table.json through kelhost and checks that docs/destinations.md shows
every file it writes exactly, each as one fenced block.

argv: kelhost, output directory, job, the document."""
import pathlib
import re
import shutil
import subprocess
import sys

kelhost, out_dir, job, doc = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4]
shutil.rmtree(out_dir, ignore_errors=True)
out_dir.mkdir(parents=True)
run = subprocess.run([kelhost, job, "-o", str(out_dir)], capture_output=True, text=True)
if run.returncode != 0:
    sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")
blocks = re.findall(r"```[a-z]*\n(.*?)```\n", pathlib.Path(doc).read_text(), re.S)
written = sorted(p.name for p in out_dir.iterdir())
if written != ["small.csv", "small.html", "small.tex", "small.wml", "small.xml"]:
    sys.exit(f"files written: {written}")
failures = [name for name in written if (out_dir / name).read_text() not in blocks]
if failures:
    sys.exit(f"docs/destinations.md does not show these files as written: {failures}")
print("docs/destinations.md shows every file as written")
