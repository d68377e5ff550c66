"""kelhost runs of the data-set destinations, read back with the sqlite3 shell: a request
that is not MATCH_ALL keeping one data set open over two objects not complete in themselves;
a MATCH_ALL request persisting over two procedures; one data set over two by-groups;
columns whose names come out the same (a name both numeric and character, two headers made
one name), each a variable of its own named uniquely with its header as its label; a long
listing line stored whole; a request that
selects a report, refused. Usage: check_data_sets.py KELHOST OUT_DIR"""
import json
import pathlib
import shutil
import subprocess
import sys


def run(kelhost, out, job, name):
    path = out / f"{name}.json"
    path.write_text(json.dumps(job))
    done = subprocess.run([kelhost, str(path), "-o", str(out)], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def query(database, sql):
    done = subprocess.run(["sqlite3", "-batch", "-noheader", "-separator", "|", str(database), sql],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return [f"<sqlite3 failed: {done.stderr.strip()}>"]
    return done.stdout.splitlines()


def table(name, rows, complete=True, columns=None):
    return {"kind": "table", "name": name, "complete": complete,
            "columns": columns or [{"header": "Name"}, {"header": "Age", "type": "numeric"}],
            "rows": rows}


def job(requests, output):
    return {"libraries": {"OUT": "out.db"},
            "destinations": [{"name": "DS", "requests": requests}],
            "procedures": [{"name": "P", "output": output}]}


def main():
    kelhost, out = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    db = out / "out.db"
    problems = []

    def expect(what, got, wanted):
        if got != wanted:
            problems.append(f"{what}: got {got!r}, expected {wanted!r}")

    # Not MATCH_ALL, two objects not complete in themselves: one data set, both objects' rows.
    status, log = run(kelhost, out, job(
        [{"select": ["A", "B"], "library": "OUT", "member": "BOTH"},
         {"select": ["Nothing"], "library": "OUT", "member": "NONE"},
         {"select": ["Nothing"], "library": "OUT", "member": "QUIET", "nowarn": True}],
        [table("A", [["Ann", 12]], complete=False), table("B", [["Bo", 14], ["Cy", None]], complete=False)]),
        "kept_open")
    expect("kept open: status", status, 0)
    expect("kept open: rows", query(db, "SELECT * FROM BOTH"), ["Ann|12.0", "Bo|14.0", "Cy|"])
    expect("kept open: named", log.count("kelhost: data set OUT.BOTH"), 1)
    # A request that selected nothing is named, unless it says NOWARN.
    expect("no match: warned", "destination DS: /requests/1 selected no output object" in log, True)
    expect("no match: NOWARN", "/requests/2 selected" in log, False)
    expect("no match: nothing written", query(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('NONE', 'QUIET')"), ["0"])
    # The same objects complete in themselves: the request ends with the first.
    status, log = run(kelhost, out, job(
        [{"select": ["A", "B"], "library": "OUT", "member": "FIRST"}],
        [table("A", [["Ann", 12]]), table("B", [["Bo", 14]])]), "complete")
    expect("complete: rows", query(db, "SELECT * FROM FIRST"), ["Ann|12.0"])

    # One data set kept open over two by-groups: its by variable follows each group.
    groups = [{"kind": "by_group", "byline": f"Sex={sex}", "by": [{"name": "Sex", "value": sex},
                                                                  {"name": "Year", "value": 2026}],
               "output": [table("T", rows, complete=False)]}
              for sex, rows in (("F", [["Ann", 12]]), ("M", [["Bo", 14]]))]
    status, log = run(kelhost, out, job([{"select": ["T"], "library": "OUT", "member": "GROUPS"}], groups),
                      "by_groups")
    expect("by-groups: status", status, 0)
    expect("by-groups: rows", query(db, "SELECT * FROM GROUPS"), ["F|2026.0|Ann|12.0", "M|2026.0|Bo|14.0"])

    # A MATCH_ALL request persisting over the procedures: numbered data sets, each with the
    # procedure's name and the run-group number before its own variables.
    numbers = {"kind": "table", "name": "T", "columns": [{"header": "a", "type": "numeric"}]}
    persisting = job([{"select": ["T"], "library": "OUT", "member": "T", "match_all": True,
                       "persist": "proc"}], [dict(numbers, rows=[[1]])])
    persisting["procedures"].append({"name": "Q", "output": [dict(numbers, rows=[[2]])]})
    status, log = run(kelhost, out, persisting, "persist")
    expect("persist: status", status, 0)
    expect("persist: first", query(db, "SELECT * FROM T"), ["P|1.0|1.0"])
    expect("persist: second", query(db, "SELECT * FROM T1"), ["Q|1.0|2.0"])
    expect("persist: variables", query(db, "SELECT name FROM pragma_table_info('T1')"), ["_Proc_", "_Run_", "a"])

    # Columns whose headers make one name, which would share one variable and lose one
    # column's values: a name both numeric and character, blanks and a dash, two Greek headers
    # of as many bytes. Each column gets a variable of its own, the later one numbered after
    # the name, and keeps its header as its label; the other data set of the run is written.
    clashes = {
        "numeric_and_character": ([{"header": "a", "type": "numeric"}, {"header": "a"}],
                                  ["a|", "a_2|a"]),
        "made_the_same": ([{"header": "a b"}, {"header": "a-b"}], ["a_b|a b", "a_b_2|a-b"]),
        "greek": ([{"header": "αβγ"}, {"header": "δεζ"}], ["______|αβγ", "_______2|δεζ"]),
    }
    for name, (clash, variables) in clashes.items():
        values = [1 if c.get("type") == "numeric" else "new" for c in clash]
        status, log = run(kelhost, out, job(
            [{"select": ["X"], "library": "OUT", "member": "KEEP"},
             {"select": ["Y"], "library": "OUT", "member": "OTHER"}],
            [table("X", [values], columns=clash), table("Y", [["y", 2]])]), f"clash_{name}")
        expect(f"{name}: status", status, 0)
        expect(f"{name}: variables", query(db, "SELECT name, label FROM "
                                               "_kel_variables_of_the_data_sets_of_the_library "
                                               "WHERE data_set = 'KEEP' ORDER BY position"), variables)
        expect(f"{name}: values", query(db, "SELECT * FROM KEEP"),
               ["|".join("1.0" if v == 1 else v for v in values)])
        expect(f"{name}: other data set", query(db, "SELECT * FROM OTHER"), ["y|2.0"])
        expect(f"{name}: named", "data set OUT.KEEP" in log, True)

    # A listing whose text column is 400 characters wide stores a line of 300 whole.
    lines = [{"text": "x" * 399}, {"text": "y" * 300}, {"text": "a title", "kind": "t"}]
    status, log = run(kelhost, out, job(
        [{"select": ["Log"], "library": "OUT", "member": "LISTING"}],
        [{"kind": "listing", "name": "Log", "lines": lines}]), "listing")
    expect("listing: status", status, 0)
    expect("listing: lines", query(db, "SELECT Control, length(Line), substr(Line, 1, 1) FROM LISTING"),
           ["d|399|x", "d|300|y"])

    # A request that selects a report: no data-set report view exists, so the job is refused
    # when it is checked, with the reason, and nothing is written.
    report = {"kind": "report", "name": "R", "classes": [{"name": "C", "values": ["a"]}],
              "analysis": [{"name": "V"}], "statistics": [{"name": "Sum"}],
              "row": [["C"]], "column": [["V", "Sum"]], "cells": [{"values": {"C": "a"}, "value": 1}]}
    status, log = run(kelhost, out, job(
        [{"select": ["R"], "library": "OUT", "member": "REPORT"}], [report]), "report")
    expect("report: status", status, 2)
    expect("report: the reason", "R is a report, which the data-set destinations" in log, True)
    expect("report: no data set", query(db, "SELECT count(*) FROM sqlite_master WHERE name = 'REPORT'"), ["0"])

    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
