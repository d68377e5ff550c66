"""A face list that no font of a destination holds is said once a destination, naming it,
however many elements of its style ask for it (in sizes, weights and styles of their own),
through PDF, PS, PCL and RTF; the default font draws the texts. The run's double-byte
encoding is given by another of its names ("Shift-JIS"), as a destination's encoding takes it.

usage: check_face_warnings.py KELHOST OUT_DIR"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

FACE = "Mincho"
DESTINATIONS = (("PDF", "t.pdf"), ("PS", "t.ps"), ("PCL", "t.pcl"), ("RTF", "t.rtf"))


def main():
    kelhost, out = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    style = {"templates": {"Styles.Missing": {
        "parent": "Styles.Default",
        "Container": {"font_face": FACE},
        "SystemTitle": {"font_face": FACE, "font_size": "14pt", "font_weight": "bold"},
        "Header": {"font_face": FACE, "font_style": "italic"},
        "Data": {"font_face": FACE, "font_size": "8pt"}}}}
    (out / "style.json").write_text(json.dumps(style))
    job = out / "job.json"
    job.write_text(json.dumps({
        "options": {"GENERIC": True, "DOUBLE_BYTE": "Shift-JIS"}, "styles": ["style.json"],
        "titles": ["Title"], "footnotes": ["Foot"],
        "destinations": [{"name": n, "file": f, "style": "Missing"} for n, f in DESTINATIONS],
        "procedures": [{"name": "P", "output": [
            {"kind": "table", "name": "T", "columns": [{"header": "A"}, {"header": "B"}],
             "rows": [["x", "y"]]}]}]}))
    run = subprocess.run([kelhost, str(job), "-o", str(out / "out")], capture_output=True,
                         text=True)
    log = run.stdout + run.stderr
    failures = []
    if run.returncode != 0:
        failures.append(f"kelhost ended {run.returncode}")
    said = re.findall(r"^WARNING: (?:(\S+): )?No font of the list (.*) is available", log, re.M)
    wanted = sorted((name, FACE) for name, _ in DESTINATIONS)
    if sorted(said) != wanted:
        failures.append(f"the missing face is said {said}, not once for each of {wanted}")
    for name, file in DESTINATIONS:
        if not (out / "out" / file).is_file():
            failures.append(f"{name} wrote no {file}")
    if failures:
        sys.exit("\n".join(failures) + "\n" + log)
    print("ok")


if __name__ == "__main__":
    main()
