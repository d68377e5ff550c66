#!/usr/bin/env python3
"""Rows compressed by the driver's run-length, PackBits and delta-row compressors, read back by
the tests' PCL decoder: every job decodes to the rows that were compressed, and each job
really used its compression mode.

usage: pcl_rows_consumer.py WRITER WORK_DIRECTORY
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pcl_decode import Job  # noqa: E402


def main():
    writer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    subprocess.run([writer, work], check=True)
    with open(os.path.join(work, "rows.txt")) as f:
        rows = [bytes.fromhex(line.strip()) for line in f if line.strip()]
    failures = []
    for method in (1, 2, 3):
        with open(os.path.join(work, f"rows{method}.pcl"), "rb") as f:
            job = Job(f.read())
        modes = {int(c.value) for c in job.commands if c.name == "*bM"}
        if method not in modes:
            failures.append(f"mode {method} was never used")
        page = job.pages[0]
        for y, row in enumerate(rows):
            x, pixels = page.raster.get(y, (0, None))
            if pixels is None:
                failures.append(f"mode {method}: row {y} missing")
                continue
            packed = bytes(sum(pixels[i * 8 + b] << (7 - b) for b in range(8)) for i in range(len(row)))
            if packed != row:
                failures.append(f"mode {method}: row {y} is {packed.hex()}, sent {row.hex()}")
    if failures:
        sys.exit("\n".join(failures[:20]))


if __name__ == "__main__":
    main()
