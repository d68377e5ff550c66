"""The system's face libraries (fontconfig, FreeType, HarfBuzz, FriBidi, ICU) are loaded by the
printer drivers at their first call into them: a job whose printed text the printers' own
fonts draw loads none of them, and a job drawing scripts beyond them loads them and writes
its files. The loader's list of the files it opened (LD_DEBUG=files) tells which were loaded.

usage: check_face_loading.py KELHOST OUT_DIR PLAIN_JOB... -- SCRIPTS_JOB"""
import pathlib
import sys

import loader_files

FACE_LIBRARIES = ("kelpdfaces.so", "libfontconfig.so", "libfreetype.so", "libharfbuzz.so",
                  "libicuuc.so")


def loaded(kelhost, job, out):
    return loader_files.loaded(kelhost, job, out, FACE_LIBRARIES)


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
