"""A data set keeps the texts a user gave, read back by the sqlite3 shell: a table whose
headers repeat under spanning headers ("n" and "%" under each treatment) gets one variable per
column, named uniquely ("n", "n_2", and "N_3" since names are compared without case), each
keeping its header as its label; a header that is no name ("12.2", "Script / Σενάριο") is the
label of the variable named after it; a tree's data set has the tree's label; a tree's text
of 150 characters, longer than the shortest "Text" variable, is kept whole in a variable long
enough for it, with nothing to warn of. DS and FIXED_OUTPUT alike.
Usage: check_ds_texts.py KELHOST OUT_DIR JOB"""
import json
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from kelrun import run_kelhost  # noqa: E402

VARIABLES = "_kel_variables_of_the_data_sets_of_the_library"
DATA_SETS = "_kel_data_sets_of_the_library_labels_and_types"


def shell(database, sql):
    done = subprocess.run(["sqlite3", "-batch", "-noheader", "-separator", "|", str(database)],
                          input=sql, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"sqlite3 failed on {sql!r}: {done.stderr}")
    return done.stdout.splitlines()


def check(database, log, job, problems):
    table, tree = job["procedures"][0]["output"]
    headers = [c["header"] for c in table["columns"]]
    variables = [line.split("|", 1) for line in shell(
        database, f"SELECT name, label FROM {VARIABLES} WHERE data_set = 'Demog' ORDER BY position;")]
    names = [name for name, _ in variables]
    # Each column a variable, in order, known by its header: its label, or its name when the
    # name is the header itself.
    if len(variables) != len(headers):
        problems.append(f"Demog: variables {variables} for the headers {headers}")
        return
    for (name, label), header in zip(variables, headers):
        if (label or name) != header:
            problems.append(f"Demog: variable {name} labelled {label!r}, header {header!r}")
    if len({n.lower() for n in names}) != len(names):
        problems.append(f"Demog: names not unique {names}")
    if names[1] != "n" or names[3] != "n_2" or names[5] != "N_3":
        problems.append(f"Demog: the repeated n are named {names[1]}, {names[3]}, {names[5]}")
    if names[6] != "_12_2":
        problems.append(f"Demog: 12.2 is named {names[6]}")
    # Every column's values in their own variable.
    columns = ", ".join(f'quote("{n}")' for n in names[1:6])
    rows = shell(database, f'SELECT {columns} FROM "Demog" ORDER BY rowid;')
    expected = ["|".join(repr(float(v)) for v in row[1:6]) for row in table["rows"]]
    if rows != expected:
        problems.append(f"Demog: counts {rows}, expected {expected}")

    label = shell(database, f"SELECT label FROM {DATA_SETS} WHERE data_set = 'Estimates';")
    if label != [tree["label"]]:
        problems.append(f"Estimates: data set label {label}, expected {tree['label']!r}")
    long_line = tree["entries"][1]["lines"][0]
    texts = shell(database, "SELECT Text FROM Estimates WHERE Text <> '' ORDER BY rowid;")
    if texts != [tree["entries"][0]["lines"][0], long_line]:
        problems.append(f"Estimates: texts {texts}")
    length = shell(database, f"SELECT length FROM {VARIABLES} "
                             "WHERE data_set = 'Estimates' AND name = 'Text';")
    if length != [str(len(long_line))]:
        problems.append(f"Estimates: the variable Text is {length} long, not {len(long_line)}")
    warnings = [line for line in log.splitlines() if line.startswith("WARNING:")]
    if warnings:
        problems.append(f"warnings for texts kept whole:\n{log}")


def main():
    kelhost, out, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(out, ignore_errors=True)
    job = json.loads(job_path.read_text())
    problems = []
    for destination in ("DS", "FIXED_OUTPUT"):
        variant = dict(job, destinations=[dict(job["destinations"][0], name=destination)])
        out.mkdir(parents=True, exist_ok=True)
        path = out / f"{destination}.json"
        path.write_text(json.dumps(variant))
        log = run_kelhost(kelhost, out / destination, path)
        before = len(problems)
        check(out / destination / "texts.db", log, job, problems)
        problems[before:] = [f"{destination}: {p}" for p in problems[before:]]
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
