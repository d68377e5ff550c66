#!/usr/bin/env python3
"""Files a job names that are not what they should be. A library (`libraries`) that is not an
SQLite database, or a damaged one, is refused and left as it was: the run ends with status 1,
says why, lists no data set; a sound database keeps its other tables. An output file that
cannot be opened is said once, in one line that names it.

argv: kelhost, output directory."""
import json
import pathlib
import sqlite3
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


DS_JOB = {"libraries": {"OUT": "out.db"},
          "destinations": [{"name": "DS", "requests": [
              {"select": ["T"], "library": "OUT", "member": "T"}]}],
          "procedures": [{"name": "PRINT", "output": [
              {"kind": "table", "name": "T", "columns": [{"header": "Name"}],
               "rows": [["a"], ["b"]]}]}]}


def text_file(path):
    path.write_bytes(b"These are a user's notes, not a database.\n" * 200)


def damaged(path):
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE kept (n INTEGER, t TEXT)")
        db.executemany("INSERT INTO kept VALUES (?, ?)", [(i, "x" * 200) for i in range(400)])
    data = bytearray(path.read_bytes())
    page = int.from_bytes(data[16:18], "big")
    # The interior of the table's b-tree: its pages' headers and cell pointers overwritten.
    for p in range(1, len(data) // page):
        data[p * page:p * page + 64] = b"\xa5" * 64
    path.write_bytes(bytes(data))


def sound(path):
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE kept (n INTEGER)")
        db.execute("INSERT INTO kept VALUES (7)")


def run(kelhost, out, job, prepare=None):
    out.mkdir(parents=True, exist_ok=True)
    for old in out.iterdir():
        old.unlink()
    before = None
    if prepare:
        prepare(out / "out.db")
        before = (out / "out.db").read_bytes()
    job_file = out.parent / (out.name + "_job.json")
    job_file.write_text(json.dumps(job))
    result = subprocess.run([kelhost, str(job_file), "-o", str(out)], capture_output=True,
                            text=True)
    return result, before


def main():
    kelhost, out_dir = sys.argv[1:3]
    base = pathlib.Path(out_dir)
    for name, prepare in (("text_file", text_file), ("damaged", damaged)):
        out = base / name
        result, before = run(kelhost, out, DS_JOB, prepare)
        log = result.stdout + result.stderr
        if result.returncode != 1:
            fail(f"{name}: status {result.returncode}, not 1:\n{log}")
        if "is not a sound SQLite database" not in result.stderr or "out.db" not in result.stderr:
            fail(f"{name}: the log does not say that out.db is no sound database:\n{log}")
        if "data set OUT.T" in result.stdout:
            fail(f"{name}: a data set is listed as written:\n{log}")
        if (out / "out.db").read_bytes() != before:
            fail(f"{name}: the library was written into")

    out = base / "sound"
    result, _ = run(kelhost, out, DS_JOB, sound)
    if result.returncode != 0:
        fail(f"a sound library is refused ({result.returncode}):\n{result.stderr}")
    else:
        with sqlite3.connect(out / "out.db") as db:
            if db.execute("SELECT n FROM kept").fetchall() != [(7,)]:
                fail("the library's own table was not kept")
            if db.execute("SELECT * FROM T").fetchall() != [("a",), ("b",)]:
                fail("the data set T was not written into the sound library")

    # One mistake, one line: the file that cannot be opened, and why.
    for destination in ("HTML", "tagsets.xml", "HTMLSET"):
        job = {"destinations": [{"name": destination, "file": "no/such/dir/out.html"}],
               "procedures": [{"name": "P", "output": [
                   {"kind": "table", "columns": [{"header": "A"}], "rows": [["x"]]}]}]}
        result, _ = run(kelhost, base / "unopenable", job)
        lines = [line for line in result.stderr.splitlines()
                 if line.startswith("ERROR") or line.startswith("kelhost: destination")]
        named = [line for line in lines if "no/such/dir/out.html cannot be opened" in line]
        if result.returncode == 0 or len(named) != 1:
            fail(f"{destination}: the unopenable file is not named once "
                 f"(status {result.returncode}):\n{result.stderr}")
        # Neither the status of the refusal, nor the close of the stream that never opened,
        # nor the destination's status says it again (the destination says what it does
        # without the file, once).
        repeats = [line for line in lines if line not in named and (
            line.startswith("ERROR: The file cannot be opened") or "no open file" in line
            or "failed (status" in line)]
        if repeats:
            fail(f"{destination}: the failure is said again: {repeats}")


if __name__ == "__main__":
    main()
    if failures:
        sys.exit(1)
    print("ok")
