"""kelhost loads the system's image libraries (libpng, giflib, libjpeg) and SQLite at the
kernel's first call into them, through kelsyslibs: a job that writes no image and no data set
loads none of them, and a job that writes a graph's image in each format, or a data set, loads
them late and writes its files as before. The loader's list of the files it opened
(LD_DEBUG=files) tells which were loaded.

usage: check_system_libraries.py KELHOST OUT_DIR PLAIN_JOB... -- GRAPH_JOB DATA_SET_JOB

GRAPH_JOB is run once a graph device (PNG, GIF, JPEG), each writing one image file."""
import json
import os
import pathlib
import sys

import loader_files

LIBRARIES = ("kelsyslibs.so", "libpng16.so", "libgif.so", "libjpeg.so", "libsqlite3.so")
SIGNATURES = {"PNG": (".png", b"\x89PNG"), "GIF": (".gif", b"GIF8"), "JPEG": (".jpg", b"\xff\xd8\xff")}


def run(kelhost, job, out):
    return loader_files.loaded(kelhost, job, out, LIBRARIES, cwd=job.parent)


def main():
    kelhost, out = os.path.abspath(sys.argv[1]), pathlib.Path(sys.argv[2]).absolute()
    rest = [pathlib.Path(p).absolute() for p in sys.argv[3:]]
    at = sys.argv[3:].index("--")
    plain, (graph, data_set) = rest[:at], rest[at + 1:]
    problems = []
    for i, job in enumerate(plain):
        names, problem = run(kelhost, job, out / f"plain{i}")
        problems += [problem] if problem else []
        if names:
            problems.append(f"{job.name}: loaded {', '.join(names)}, which it never calls")

    for device, (suffix, signature) in SIGNATURES.items():
        job = json.loads(graph.read_text())
        job["options"]["DEVICE"] = device
        job["tagsets"] = [str(graph.parent / t) for t in job.get("tagsets", [])]
        written = out / f"graph_{device}.json"
        out.mkdir(parents=True, exist_ok=True)
        written.write_text(json.dumps(job))
        names, problem = run(kelhost, written, out / device)
        if problem:
            problems.append(problem)
            continue
        if "kelsyslibs.so" not in names:
            problems.append(f"{device}: kelsyslibs was not loaded ({names})")
        images = list((out / device / "files").glob("*" + suffix))
        if not images or any(not p.read_bytes().startswith(signature) for p in images):
            problems.append(f"{device}: wrote no {suffix} image: {sorted(p.name for p in (out / device / 'files').glob('*'))}")

    names, problem = run(kelhost, data_set, out / "data_set")
    if problem:
        problems.append(problem)
    else:
        if "libsqlite3.so" not in names:
            problems.append(f"{data_set.name}: SQLite was not loaded ({names})")
        bases = list((out / "data_set" / "files").glob("*.db"))
        if not bases or any(not p.read_bytes().startswith(b"SQLite format 3\0") for p in bases):
            problems.append(f"{data_set.name}: wrote no data set")
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
