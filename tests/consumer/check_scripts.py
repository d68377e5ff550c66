"""Texts beyond Latin-1 (Greek, Cyrillic, CJK, Arabic, emoji) through RTF and DS, read back by
the programs a reader would open them with:
- LibreOffice's text export of the RTF file shows every header, cell, the by-line and the
  object's titles (one ending in a percent sign) as the job gives them (not the UTF-8
  bytes read as code page 1252);
- the sqlite3 shell reads every cell of the data set, the by variable and every variable's
  label back as the same text, each label well-formed UTF-8.
Usage: check_scripts.py KELHOST OUT_DIR JOB"""
import json
import pathlib
import shutil
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from kelrun import run_kelhost  # noqa: E402


def shell(database, sql):
    done = subprocess.run(["sqlite3", "-batch", "-noheader", "-separator", "|", str(database)],
                          input=sql, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"sqlite3 failed on {sql!r}: {done.stderr}")
    return done.stdout.splitlines()


def text_of(hex_text):
    """A TEXT read as hex: its UTF-8 text, or None when the bytes are not UTF-8."""
    try:
        return bytes.fromhex(hex_text).decode("utf-8")
    except ValueError:
        return None


def main():
    kelhost, out, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    job = json.loads(job_path.read_text(encoding="utf-8"))
    group = job["procedures"][0]["output"][0]
    table = group["output"][0]
    columns = table["columns"]
    problems = []
    run_kelhost(kelhost, out / "run", job_path)

    # RTF through LibreOffice.
    profile = (out / "profile").resolve().as_uri()
    converted = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                                "--convert-to", "txt:Text", "--outdir", str(out / "txt"),
                                str(out / "run" / "scripts.rtf")],
                               capture_output=True, text=True, timeout=600)
    txt = out / "txt" / "scripts.txt"
    if converted.returncode != 0 or not txt.exists():
        sys.exit(f"soffice could not convert scripts.rtf:\n{converted.stdout}{converted.stderr}")
    shown = txt.read_text(encoding="utf-8")
    wanted = [group["byline"]] + table["titles"] + [c["header"] for c in columns]
    wanted += [v for row in table["rows"] for v in row if isinstance(v, str)]
    for text in wanted:
        if text not in shown:
            problems.append(f"LibreOffice does not show {text!r} in scripts.rtf")

    # The data set through the sqlite3 shell.
    database = out / "run" / "scripts.db"
    by = group["by"][0]
    names = [by["name"]] + [c["name"] for c in columns]
    select = ", ".join(f'hex("{n}")' if n != "Number" else 'quote("Number")' for n in names)
    rows = [line.split("|") for line in shell(database, f'SELECT {select} FROM "Texts" ORDER BY rowid;')]
    expected = [[by["value"]] + row for row in table["rows"]]
    if len(rows) != len(expected):
        problems.append(f"the data set has {len(rows)} rows, the table {len(expected)}")
    for got, want in zip(rows, expected):
        texts = [text_of(h) for h in got[:-1]] + [None if got[-1] == "NULL" else float(got[-1])]
        if texts != want:
            problems.append(f"the data set reads back {texts}, expected {want}")
    labels = dict(line.split("|") for line in shell(
        database, "SELECT name, hex(label) FROM _kel_variables_of_the_data_sets_of_the_library "
                  "WHERE data_set = 'Texts';"))
    for column in columns:
        label = text_of(labels.get(column["name"], ""))
        if label != column["header"]:
            problems.append(f"variable {column['name']}: label {label!r} (hex "
                            f"{labels.get(column['name'])}), expected {column['header']!r}")
    kept = shell(database, "SELECT hex(label) FROM _kel_data_sets_of_the_library_labels_and_types "
                           "WHERE data_set = 'Texts';")
    if [text_of(h) for h in kept] != [table["label"]]:
        problems.append(f"data set label {kept}, expected {table['label']!r}")
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    shutil.rmtree(sys.argv[2], ignore_errors=True)
    main()
