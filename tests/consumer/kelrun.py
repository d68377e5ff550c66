"""What the CSV, XML and WML checkers share: running kelhost on a job, the contents texts a
job must give, and pinning a written file byte for byte."""
import difflib
import pathlib
import shutil
import subprocess
import sys


def run_kelhost(kelhost, out_dir, job):
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    run = subprocess.run([kelhost, str(job), "-o", str(out_dir)], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")


def contents_texts(job):
    """The contents entries' texts: the procedure's name, then each object's label (its name
    when it has none), a by-group's by-line standing for its label."""
    procedure = job["procedures"][0]
    texts = [procedure["name"]]
    for output in procedure["output"]:
        if output["kind"] == "by_group":
            texts.append(output["byline"])
            texts += [o.get("label") or o["name"] for o in output["output"]]
        else:
            texts.append(output.get("label") or output["name"])
    return texts


def pin_difference(written_path, expected_path):
    """The whole file must equal the expected one byte for byte."""
    written = written_path.read_bytes()
    expected = pathlib.Path(expected_path).read_bytes()
    if written == expected:
        return []
    return [f"{written_path.name} differs from {expected_path}:\n" + "\n".join(
        difflib.unified_diff(expected.decode("latin-1").splitlines(),
                             written.decode("latin-1").splitlines(),
                             "expected", "written", lineterm=""))]
