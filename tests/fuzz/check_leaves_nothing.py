#!/usr/bin/env python3
"""A fuzz target leaves nothing in the temporary directory once its program ends: its readers
read every input of its corpus in one program whose temporary directory is a fresh one, which
must be empty afterwards. A fuzzer starts many such programs on a machine.

    check_leaves_nothing.py PROGRAM CORPUS
"""
import os
import pathlib
import subprocess
import sys
import tempfile


def main():
    program, corpus = sys.argv[1], pathlib.Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as temporary:
        # The directory's time moves when anything is made in it or removed: a program that
        # never used it would leave it empty and show nothing.
        os.utime(temporary, (0, 0))
        run = subprocess.run([program, "--readers", str(corpus.resolve())],
                             env={**os.environ, "TMPDIR": temporary},
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            sys.exit(f"{program} ended with {run.returncode}\n{run.stderr[-2000:]}")
        if os.stat(temporary).st_mtime == 0:
            sys.exit(f"{program} made nothing in its temporary directory {temporary}")
        left = sorted(str(p.relative_to(temporary)) for p in pathlib.Path(temporary).rglob("*"))
        for path in left:
            print(f"left behind: {path}")
        sys.exit(1 if left else 0)


main()
