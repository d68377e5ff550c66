#!/usr/bin/env python3
"""Runs a kelhost job once for each allocation N that is made to fail, and sorts the runs.

    alloc_sweep.py KELHOST JOB [JOB ...] [--stride S] [--samples M] [--first K] [--also N,...]
                   [--jobs J] [--keep DIR]

A clean run first counts the job's pool allocations and keeps its files. Then, for each N
of the sweep (1 .. count, every S-th one, or about M spread over the count when that is
sparser, and always the first K and the N of --also), kelhost runs with
KEL_FAIL_ALLOCATION=N. A run is sound when no sanitizer reported anything, it was not
killed by a signal, and it either ended with a non-zero status or (status 0) wrote exactly
the files of the clean run. A run whose failure no caller passed up, so that only kelhost's
last check of the allocations refused made its status non-zero, counts as "unreported"
and is not sound; so does a failed run that says nothing of memory ("unsaid": its failure
was passed up under another name, or not said at all), one whose memory failure no line of
kelhost's own names where it was ("unnamed": only a module's bare "Out of memory."), and
with --listed-whole, one that lists as written a file that is not the clean run's
("damaged_listed": the file of a destination that stopped, or a page left black; a job whose
destinations share nothing, since another's failure may rightly change a shared image's
name). The exit status is 1 when any run was not sound.

The full sweep of both example jobs, with a sanitized kelhost:

    bench/alloc_sweep.py build/kernel/kelhost examples/small_table.json examples/sample.json
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")
# kelhost's last line of defence: a failed allocation that no caller passed up.
UNREPORTED_MARK = "kelhost: memory ran out during the run"


# A failed run names its cause: some line of the log speaks of memory.
MEMORY_MARK = re.compile(r"(?i)\bmemory\b")
# A module's own message, which names neither the destination nor the step.
BARE_MARK = re.compile(r"^ERROR: Out of memory\.$", re.M)
# kelhost's lines that name where memory ran out (a destination and its step, the job's
# styles, the template store, the graph devices).
NAMED_MARK = re.compile(r"^kelhost: .*(memory ran out|Out of memory)", re.M)
LISTED = re.compile(r"^kelhost: wrote (.*)$", re.M)


UNSOUND = ("sanitizer", "signal", "false_success", "unreported", "unsaid", "unnamed",
           "damaged_listed")


def run(kelhost, job, out, n):
    env = dict(os.environ, KEL_FAIL_ALLOCATION=str(n))
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1")
    os.makedirs(out, exist_ok=True)
    proc = subprocess.run([kelhost, job, "-o", out], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, errors="replace")
    return proc.returncode, proc.stdout + proc.stderr, proc.stdout


def files_of(directory):
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory)] = f.read()
    return found


STREAM_START = re.compile(rb">>\s*stream\r?\n")


def pdf_content(data):
    """A PDF as its objects read it: each Flate stream inflated and the dictionaries without
    /Length and /Filter, the cross-reference table (byte offsets) left out. A stream a run
    wrote uncompressed for want of memory is whole when it reads as the clean run's."""
    pieces, at = [], 0
    for match in STREAM_START.finditer(data):
        if match.start() < at:
            continue
        head_start = data.rfind(b" obj", at, match.start())
        head = data[head_start if head_start >= 0 else at:match.start()]
        length = re.search(rb"/Length (\d+)", head)
        if not length:
            return data
        body = data[match.end():match.end() + int(length.group(1))]
        if b"/FlateDecode" in head:
            try:
                body = zlib.decompress(body)
            except zlib.error:
                return data
        head = re.sub(rb"/Length \d+|/Filter /FlateDecode|\s+", b"", head)
        pieces += [data[at:head_start if head_start >= 0 else at], head, body]
        at = match.end() + int(length.group(1))
    tail = data[at:]
    return b"\0".join(pieces + [tail[:tail.find(b"xref")]])


def same_files(made, clean):
    if made.keys() != clean.keys():
        return False
    return all(made[name] == clean[name] or
               (name.endswith(".pdf") and pdf_content(made[name]) == pdf_content(clean[name]))
               for name in made)


def allocations(log):
    for line in reversed(log.splitlines()):
        if line.startswith("kelhost: ") and line.endswith(" allocations"):
            return int(line.split()[1])
    return None


def sweep_numbers(count, stride, first, samples=0, also=()):
    if samples:
        stride = max(stride, count // samples)
    numbers = set(range(1, min(first, count) + 1))
    numbers.update(n for n in also if 1 <= n <= count)
    numbers.update(range(1, count + 1, stride))
    numbers.add(count)
    return sorted(numbers)


def one(kelhost, job, work, clean, n, listed_whole):
    out = os.path.join(work, str(n))
    status, log, listing = run(kelhost, job, out, n)
    made = files_of(out)
    listed = [os.path.relpath(path, out) for path in LISTED.findall(listing)]
    if any(mark in log for mark in SANITIZER_MARKS):
        verdict = "sanitizer"
    elif status < 0 or status >= 128:
        verdict = "signal"
    elif status == 0:
        verdict = "clean" if same_files(made, clean) else "false_success"
    elif UNREPORTED_MARK in log:
        verdict = "unreported"
    elif not MEMORY_MARK.search(log):
        verdict = "unsaid"
    elif BARE_MARK.search(log) and not NAMED_MARK.search(log):
        verdict = "unnamed"
    elif listed_whole and any(not same_files({name: made.get(name)}, {name: clean.get(name)})
             for name in listed):
        verdict = "damaged_listed"
        log += "\nlisted, not the clean run's: " + " ".join(
            name for name in listed
            if not same_files({name: made.get(name)}, {name: clean.get(name)}))
    else:
        verdict = "status %d" % status
    shutil.rmtree(out, ignore_errors=True)
    return n, verdict, log


def sweep(kelhost, job, args):
    work = tempfile.mkdtemp(prefix="alloc_sweep_", dir=args.keep)
    try:
        status, log, _ = run(kelhost, job, os.path.join(work, "clean"), 0)
        count = allocations(log)
        if status != 0 or count is None:
            print("%s: the clean run failed (status %d)\n%s" % (job, status, log))
            return False
        clean = files_of(os.path.join(work, "clean"))
        numbers = sweep_numbers(count, args.stride, args.first, args.samples, args.also)
        verdicts = collections.Counter()
        unsound = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for n, verdict, log in pool.map(
                    lambda n: one(kelhost, job, work, clean, n, args.listed_whole), numbers):
                verdicts[verdict] += 1
                if verdict in UNSOUND:
                    unsound.append((n, verdict, log))
        print("%s: %d allocations, %d runs: %s" % (
            job, count, len(numbers),
            ", ".join("%s %d" % (v, c) for v, c in sorted(verdicts.items()))))
        for n, verdict, log in unsound[:args.show]:
            print("--- N=%d: %s\n%s" % (n, verdict, log[-3000:]))
        if unsound:
            print("unsound at N = %s" % " ".join(str(n) for n, _, _ in unsound))
        return not unsound
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kelhost")
    parser.add_argument("jobs_files", metavar="job", nargs="+")
    parser.add_argument("--stride", type=int, default=1, help="sweep every S-th allocation")
    parser.add_argument("--first", type=int, default=0, help="and always the first K")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="runs at once")
    parser.add_argument("--samples", type=int, default=0,
                        help="at most about M runs after the first K (a wider stride)")
    parser.add_argument("--also", type=lambda text: [int(n) for n in text.split(",") if n],
                        default=[], help="and always these allocations (comma-separated): "
                        "points where a fault was once found")
    parser.add_argument("--listed-whole", action="store_true",
                        help="a failed run lists only files the same as the clean run's")
    parser.add_argument("--show", type=int, default=5, help="logs of unsound runs to show")
    parser.add_argument("--keep", help="work under this directory and keep it")
    args = parser.parse_args()
    kelhost = os.path.abspath(args.kelhost)
    sound = True
    for job in args.jobs_files:
        sound = sweep(kelhost, os.path.abspath(job), args) and sound
    return 0 if sound else 1


if __name__ == "__main__":
    sys.exit(main())
