"""The log of the sample job says everything in words: kelhost runs README's sample job, then
the destinations that start further files (HTMLSET, HTML, RTF) alone in new-file modes, and
no log line may be a bare message number ("Message 580/76."), a bare status ("Status
0x8012213F."), a warning the shipped default style causes (an element it lacks, a style not
found) or a note that a body file was closed when none was open.

usage: check_sample_log.py KELHOST OUT_DIR SAMPLE_JOB
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

# Each pattern with what it means when it is found.
FORBIDDEN = [
    (re.compile(r"\bMessage \d+/\d+\."), "a message without its text"),
    (re.compile(r"\bStatus 0x[0-9A-Fa-f]{8}\."), "a status without its text"),
    (re.compile(r"has no element"), "an element the default style lacks"),
    (re.compile(r"style \S+ is not found"), "a style not found"),
    (re.compile(r"one that was open is closed"), "a closed body file that was never open"),
]

# The new-file modes run besides 0: every mode of HTMLSET, whose notices name each file.
NEW_FILE_MODES = {"HTMLSET": (1, 2, 3, 5), "HTML": (3,), "RTF": (5,)}


def run(kelhost, out, name, job):
    folder = out / name
    folder.mkdir(parents=True)
    path = out / f"{name}.json"
    path.write_text(json.dumps(job))
    result = subprocess.run([kelhost, str(path), "-o", str(folder)], capture_output=True, text=True)
    problems = []
    if result.returncode != 0:
        problems.append(f"{name}: kelhost ended with status {result.returncode}")
    for line in result.stderr.splitlines():
        for pattern, meaning in FORBIDDEN:
            if pattern.search(line):
                problems.append(f"{name}: {meaning}: {line}")
    return problems, result.stderr


def main():
    kelhost, out, sample = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    job = json.loads(sample.read_text())
    problems, whole_log = run(kelhost, out, "sample", job)
    if "NOTE:" not in whole_log:
        problems.append("the sample's log holds no NOTE line: the check would see nothing")
    for index, destination in enumerate(job["destinations"]):
        for mode in NEW_FILE_MODES.get(destination["name"], ()):
            alone = dict(job, destinations=[dict(destination, new_file=mode)])
            if destination["name"] != "DS":
                alone.pop("libraries", None)
            found, _ = run(kelhost, out, f"{index}_{destination['name']}_new_file{mode}", alone)
            problems += found
    if problems:
        sys.exit("\n".join(problems))
    print(f"the sample's logs say everything in words ({len(job['destinations'])} destinations)")


if __name__ == "__main__":
    main()
