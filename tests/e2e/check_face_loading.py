"""The system's face libraries (fontconfig, FreeType, HarfBuzz, FriBidi, ICU) are loaded by the
printer drivers at their first call into them: a job whose printed text the printers' own
fonts draw loads none of them, and a job drawing scripts beyond them loads them and writes
its files. The loader's list of the files it opened (LD_DEBUG=files) tells which were loaded.

usage: check_face_loading.py KELHOST OUT_DIR PLAIN_JOB... -- SCRIPTS_JOB"""
import os
import pathlib
import shutil
import subprocess
import sys

FACE_LIBRARIES = ("kelpdfaces.so", "libfontconfig.so", "libfreetype.so", "libharfbuzz.so",
                  "libicuuc.so")


def loaded(kelhost, job, out):
    """The face libraries a run of the job loaded, and the problem of a run that failed."""
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    log = out / "loader"
    done = subprocess.run([kelhost, str(job), "-o", str(out / "files")], capture_output=True,
                          text=True, env=dict(os.environ, LD_DEBUG="files",
                                              LD_DEBUG_OUTPUT=str(log)))
    opened = "".join(path.read_text(errors="replace") for path in out.glob("loader.*"))
    names = [name for name in FACE_LIBRARIES if name in opened]
    if done.returncode != 0:
        return names, f"{job.name}: kelhost ended with {done.returncode}: {done.stderr.strip()}"
    if not opened:
        return names, f"{job.name}: the loader listed no file"
    return names, None


def main():
    kelhost, out = sys.argv[1], pathlib.Path(sys.argv[2])
    rest = sys.argv[3:]
    plain, scripts = rest[:rest.index("--")], pathlib.Path(rest[rest.index("--") + 1])
    problems = []
    for i, job in enumerate(map(pathlib.Path, plain)):
        names, problem = loaded(kelhost, job, out / f"plain{i}")
        if problem:
            problems.append(problem)
        if names:
            problems.append(f"{job.name}: loaded {', '.join(names)}, which it never calls")
    names, problem = loaded(kelhost, scripts, out / "scripts")
    if problem:
        problems.append(problem)
    elif len(names) != len(FACE_LIBRARIES):
        problems.append(f"{scripts.name}: loaded only {names or 'none'} of {FACE_LIBRARIES}")
    written = [p for p in (out / "scripts" / "files").glob("*") if p.stat().st_size > 0]
    if not problem and len(written) < 3:
        problems.append(f"{scripts.name}: wrote {[p.name for p in written]}")
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
