#!/usr/bin/env python3
"""Output files that cannot be written, one table of destinations and failures.

An output file that cannot be opened (a directory in its place, a directory that does not
exist, a directory that may not be written) is said once: one ERROR line, which names the
file, the run ends with a non-zero status, the file is not listed as written, and no note
before the error names it (a destination notes a file once it is open). The printed
destinations' note of where their pages go is given when the printer is chosen, before the
file is opened at the printer's close; it says nothing was written and is not counted.
A file that a file size limit cuts short is never listed as written either.

Usage: check_lost_files.py KELHOST OUT_DIR"""
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")
ROUTING_NOTE = re.compile(r"^NOTE: \S+: the output goes to the ")

# (case, destination, the key naming the lost file, other keys of the destination)
FILES = [(name, name, "file", {}) for name in
         ("PDF", "PS", "PRINTER", "PCL", "RTF", "HTML", "CSV", "tagsets.xml", "tagsets.latex",
          "tagsets.wml")]
FILES += [("HTML_stylesheet", "HTML", "stylesheet", {"file": "body.html"})]
FILES += [(f"HTMLSET_{key}", "HTMLSET", key, {"file": "body.html"} if key != "file" else {})
          for key in ("file", "contents", "pages", "stylesheet", "code")]
# A frame is written only beside a contents or a pages file.
FILES += [("HTMLSET_frame", "HTMLSET", "frame", {"file": "body.html", "contents": "toc.html"})]
FILES += [("DS", "DS", "library", {})]


def table(rows):
    return {"kind": "table", "name": "T",
            "columns": [{"header": "Name"}, {"header": "N", "type": "numeric"}],
            "rows": [[f"row {i} of a table long enough to pass a small file size limit", i]
                     for i in range(rows)]}


def job(destination, key, others, path, rows):
    if destination == "DS":
        return {"libraries": {"L": path},
                "destinations": [{"name": "DS", "requests": [
                    {"select": ["T"], "library": "L", "member": "T"}]}],
                "procedures": [{"name": "P", "output": [table(rows)]}]}
    return {"titles": ["Lost"], "destinations": [{"name": destination, key: path, **others}],
            "procedures": [{"name": "P", "output": [table(rows)]}]}


def unprivileged():
    """The command prefix under which a directory without write permission refuses a new file:
    root writes into any directory unless the capability that lets it is dropped."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv"):
        return ["setpriv", "--bounding-set=-dac_override,-dac_read_search"]
    return None


# How each failure is made: the file's name, and the command prefix.
def directory(out):
    (out / "lost.out").mkdir()
    return "lost.out", []


def no_parent(out):
    return "nowhere/lost.out", []


def read_only(out):
    (out / "ro").mkdir()
    os.chmod(out / "ro", 0o555)
    return "ro/lost.out", unprivileged()


KINDS = {"directory": directory, "no_parent": no_parent, "read_only": read_only}
# The data-set store makes the directories of a library's path, as kelhost makes the output
# directory: a missing one is no failure there.
DS_KINDS = ("directory", "read_only")


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, errors="replace",
                              timeout=120)
    except subprocess.TimeoutExpired:
        return None


def run_all(runs, problems):
    """Runs (case, command, check) three at a time; check(done, log) for each that ended
    without a signal or a sanitizer report."""
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        results = list(pool.map(lambda r: run(r[1]), runs))
    for (case, _, check), done in zip(runs, results):
        if done is None:
            problems.append(f"{case}: no end in 120 s")
            continue
        log = done.stderr + done.stdout
        marks = [m for m in SANITIZER_MARKS if m in log]
        if marks or done.returncode < 0 or done.returncode >= 128:
            problems.append(f"{case}: status {done.returncode}, {marks}:\n{log[-3000:]}")
            continue
        check(done, log)
    return len(runs)


def unopenable_runs(kelhost, work, problems):
    runs = []
    for name, destination, key, others in FILES:
        for kind, make in KINDS.items():
            if destination == "DS" and kind not in DS_KINDS:
                continue
            case = f"{name}_{kind}"
            out = work / case
            out.mkdir(parents=True)
            path, prefix = make(out)
            if prefix is None:
                print(f"skipped {case}: root without setpriv writes into any directory")
                continue
            job_path = work / f"{case}.json"
            job_path.write_text(json.dumps(job(destination, key, others, path, 2)))
            runs.append((case, prefix + [kelhost, str(job_path), "-o", str(out)],
                         lambda done, log, case=case, path=path:
                         check_unopenable(case, path, done, log, problems)))
    return runs


def check_unopenable(case, path, done, log, problems):
    lines = done.stderr.splitlines()
    file_name = path.rsplit("/", 1)[-1]
    errors = [i for i, line in enumerate(lines) if line.startswith("ERROR")]
    failed = [line for line in lines if line.startswith("kelhost: destination")]
    if done.returncode == 0:
        problems.append(f"{case}: status 0 for a file that cannot be opened:\n{log}")
    if len(errors) != 1 or path not in lines[errors[0]] or failed:
        problems.append(f"{case}: not one ERROR line naming {path}:\n{log}")
    if re.search(rf"^kelhost: wrote .*{re.escape(file_name)}$", done.stdout, re.M):
        problems.append(f"{case}: {path} is listed as written:\n{log}")
    before = lines[:errors[0]] if errors else lines
    notes = [line for line in before if line.startswith("NOTE") and file_name in line
             and not ROUTING_NOTE.match(line)]
    if notes:
        problems.append(f"{case}: a note names {path} before its error: {notes}\n{log}")


def size_limit_runs(kelhost, work, problems):
    """Each destination's file under a file size limit of 4 KiB, its table longer: the run
    fails and the file, kept as far as it was written, is not listed as written."""
    runs = []
    for name, destination, key, others in FILES:
        if key not in ("file", "library"):
            continue
        case = f"{name}_size_limit"
        out = work / case
        out.mkdir(parents=True)
        path = "big.db" if destination == "DS" else "big.out"
        job_path = work / f"{case}.json"
        job_path.write_text(json.dumps(job(destination, key, others, path, 150)))
        # kelhost ignores the limit's signal itself, so that the write fails and is reported.
        command = ["sh", "-c", 'ulimit -f 4 && exec "$0" "$@"', kelhost, str(job_path),
                   "-o", str(out)]
        runs.append((case, command, lambda done, log, case=case, out=out, path=path:
                     check_size_limit(case, out, path, done, log, problems)))
    return runs


def check_size_limit(case, out, path, done, log, problems):
    if done.returncode == 0:
        problems.append(f"{case}: status 0 for a file cut short:\n{log}")
    if re.search(rf"^kelhost: wrote .*{re.escape(path)}$", done.stdout, re.M):
        size = (out / path).stat().st_size if (out / path).exists() else None
        problems.append(f"{case}: {path} ({size} bytes) is listed as written:\n{log}")


def main():
    kelhost, work = sys.argv[1], pathlib.Path(sys.argv[2])
    if work.exists():
        for folder in work.glob("*/ro"):
            os.chmod(folder, 0o755)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    problems = []
    ran = run_all(unopenable_runs(kelhost, work, problems) +
                  size_limit_runs(kelhost, work, problems), problems)
    for folder in work.glob("*/ro"):
        os.chmod(folder, 0o755)
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print(f"ok: {ran} runs")


if __name__ == "__main__":
    main()
