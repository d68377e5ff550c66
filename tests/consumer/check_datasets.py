"""kelhost runs the sample job, and the sqlite3 shell reads sample.db back: every table the
job's DS requests write, its columns in order with their declared types, every cell with its
storage class (texts as text, numbers as real with their exact value, a missing number as
NULL, a missing text as ''), the data sets' labels and the variables' formats from the side
tables, the tree's, listing's and graph's fixed variables, the by variable in the by-group
tables and the MATCH_ALL names numbered. The same job through FIXED_OUTPUT gives the same
cells. Usage: check_datasets.py KELHOST SAMPLE_JOB OUT_DIR"""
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


def cell(value, numeric):
    """The (storage class, quoted value) the shell must show for a job's value."""
    if value is None:
        return ("null", "NULL") if numeric else ("text", "''")
    if numeric:
        return ("real", float(value))
    return ("text", "'" + value.replace("'", "''") + "'")


def read_cells(database, table, columns):
    """Each row of the table as (typeof, quote) pairs, numbers read back as floats."""
    select = ", ".join(f'typeof("{c}"), quote("{c}")' for c in columns)
    rows = []
    for line in shell(database, f'SELECT {select} FROM "{table}" ORDER BY rowid;'):
        parts = line.split("|")
        row = []
        for i in range(0, len(parts), 2):
            kind, text = parts[i], parts[i + 1]
            row.append((kind, float(text)) if kind == "real" else (kind, text))
        rows.append(row)
    return rows


def expected_tables(job):
    """What each data set of the sample must hold: {table: (columns [(name, type)], rows,
    label, formats {name: (format, width, decimals)})}."""
    procedures = {p["name"]: p for p in job["procedures"]}
    measures = procedures["PRINT"]["output"][0]
    shown = [c for c in measures["columns"] if not c.get("hidden")]
    positions = [i for i, c in enumerate(measures["columns"]) if not c.get("hidden")]
    columns = [(c["header"], "REAL" if c.get("type") == "numeric" else "TEXT") for c in shown]
    rows = []
    for row in measures["rows"]:
        row = row + [None] * (len(measures["columns"]) - len(row))
        rows.append([cell(row[i], measures["columns"][i].get("type") == "numeric") for i in positions])
    formats = {}
    for c in shown:
        if c.get("type") == "numeric":
            width, _, decimals = c["format"].partition(".")
            formats[c["header"]] = ("F", int(width), int(decimals or 0))
        else:
            formats[c["header"]] = ("", 0, 0)
    tables = {"Measures": (columns, rows, measures["label"], formats)}

    summary = procedures["PRINT"]["output"][1]
    rows = []
    for entry in summary["entries"]:
        rows.append([cell(entry["name"], False), ("real", 2.0), cell(float(entry["value"]), True),
                     ("text", "''")])
        for line in entry.get("lines", []):
            rows.append([cell(entry["name"], False), ("real", 2.0), ("null", "NULL"), cell(line, False)])
    tables["Summary"] = ([("LeftHandSide", "TEXT"), ("Level", "REAL"), ("Value", "REAL"),
                          ("Text", "TEXT")], rows, summary["label"], {})

    log = procedures["LOG"]["output"][0]
    rows = [[cell(line.get("kind", "d"), False), cell(line["text"], False)] for line in log["lines"]
            if line.get("kind", "d").lower() in ("d", "h")]
    tables["Log"] = ([("Control", "TEXT"), ("Line", "TEXT")], rows, log["label"], {})

    graph = procedures["GCHART"]["output"][0]
    tables["Gbar"] = ([("_Libname_", "TEXT"), ("_Memname_", "TEXT"), ("_Entry_", "TEXT")],
                      [[cell("WORK", False), cell("GSEG", False), cell(graph["name"], False)]], "", {})

    # The by-groups' tables, numbered by the MATCH_ALL request: the by variable first.
    for n, group in enumerate(procedures["MEANS"]["output"]):
        stats = group["output"][0]
        by = group["by"][0]
        columns = [(by["name"], "TEXT")] + [(c["header"], "REAL" if c.get("type") == "numeric" else "TEXT")
                                            for c in stats["columns"]]
        rows = [[cell(by["value"], False)] +
                [cell(v, c.get("type") == "numeric") for v, c in zip(row, stats["columns"])]
                for row in stats["rows"]]
        tables["Stats" + (str(n) if n else "")] = (columns, rows, stats["label"], {})
    return tables


def check(database, tables, problems):
    listed = shell(database, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                             "'\\_kel\\_%' ESCAPE '\\' ORDER BY name;")
    if listed != sorted(tables):
        problems.append(f"{database.name}: tables {listed}, expected {sorted(tables)}")
    for table, (columns, rows, label, formats) in tables.items():
        declared = [tuple(line.split("|")) for line in
                    shell(database, f"SELECT name, type FROM pragma_table_info('{table}') ORDER BY cid;")]
        if declared != columns:
            problems.append(f"{table}: columns {declared}, expected {columns}")
            continue
        got = read_cells(database, table, [c for c, _ in columns])
        if got != rows:
            problems.append(f"{table}: cells {got}, expected {rows}")
        kept = shell(database, f"SELECT label FROM {DATA_SETS} WHERE data_set = '{table}';")
        if kept != [label]:
            problems.append(f"{table}: data set label {kept}, expected {[label]}")
        for name, (fmt, width, decimals) in formats.items():
            side = shell(database, f"SELECT format, width, decimals FROM {VARIABLES} "
                                   f"WHERE data_set = '{table}' AND name = '{name}';")
            if side != [f"{fmt}|{width}|{decimals}"]:
                problems.append(f"{table}.{name}: format {side}, expected {fmt}|{width}|{decimals}")


def every_cell(database, tables):
    return {t: shell(database, f'SELECT * FROM "{t}" ORDER BY rowid;') for t in tables}


def main():
    kelhost, sample, out = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    job = json.loads(sample.read_text())
    tables = expected_tables(job)
    problems = []

    log = run_kelhost(kelhost, out / "ds", sample)
    database = out / "ds" / "sample.db"
    check(database, tables, problems)
    for table in tables:
        if f"kelhost: data set SAMPLE.{table}\n" not in log:
            problems.append(f"kelhost did not name the data set {table}:\n{log}")

    # The classic family: the same requests through FIXED_OUTPUT, and nothing else.
    classic = dict(job)
    classic["destinations"] = [dict(d, name="FIXED_OUTPUT") for d in job["destinations"]
                               if d["name"] == "DS"]
    (out / "fixed").mkdir(parents=True, exist_ok=True)
    classic_job = out / "fixed.json"
    classic_job.write_text(json.dumps(classic))
    run_kelhost(kelhost, out / "fixed", classic_job)
    if every_cell(out / "fixed" / "sample.db", tables) != every_cell(database, tables):
        problems.append("FIXED_OUTPUT wrote other cells than DS")
    check(out / "fixed" / "sample.db", tables, problems)

    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    shutil.rmtree(sys.argv[3], ignore_errors=True)
    main()
