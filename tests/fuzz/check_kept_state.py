#!/usr/bin/env python3
"""A fuzz target that keeps a kernel for its reader across inputs reads every input of its
corpus as it does in a program of its own: each input is read after all the others, in one
program, and the verdicts are compared with those of a program per input.

    check_kept_state.py PROGRAM CORPUS
"""
import pathlib
import subprocess
import sys


def verdicts(program, args):
    out = subprocess.run([program, "--readers", "--verdicts", *args], check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return [tuple(line.split(" ", 2)[1:]) for line in out.splitlines() if line.startswith("verdict: ")]


def main():
    program, corpus = sys.argv[1], pathlib.Path(sys.argv[2])
    inputs = sorted(str(p.resolve()) for p in corpus.iterdir() if p.is_file())
    fresh = {}
    for path in inputs:
        (only,) = verdicts(program, [path])
        fresh[path] = only[1]
    kept = verdicts(program, ["--again", *inputs])
    if len(kept) != 2 * len(inputs):
        sys.exit(f"{len(kept)} verdicts for {len(inputs)} inputs read twice")
    if len({v.split(" ")[0] for v in fresh.values()}) < 2:
        sys.exit(f"the corpus's inputs are all {next(iter(fresh.values()))!r}: nothing shows "
                 "what one input leaves for the next")
    wrong = [(path, fresh[path], verdict) for path, verdict in kept if verdict != fresh[path]]
    for path, alone, together in wrong:
        print(f"{path}: {alone!r} alone, {together!r} after other inputs")
    sys.exit(1 if wrong else 0)


main()
