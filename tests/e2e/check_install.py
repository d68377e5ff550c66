"""An installed kelhost runs where it was put: `cmake --install` copies kelhost, the modules
and the shipped files into a fresh prefix, and the installed kelhost runs the sample job from
another directory. It must read the prefix's own modules and files, not the build tree's: a
tagset removed from the prefix is missing to it, and so is a module.

usage: check_install.py BUILD_DIR OUT_DIR SAMPLE_JOB
"""
import json
import pathlib
import re
import shutil
import subprocess
import sys


def kelhost(prefix, job, cwd):
    return subprocess.run([str(prefix / "bin" / "kelhost"), str(job), "-o", "out"], cwd=cwd,
                          capture_output=True, text=True)


def main():
    build, out, sample = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(out, ignore_errors=True)
    prefix, jobs, elsewhere = out / "prefix", out / "jobs", out / "elsewhere"
    for folder in (jobs, elsewhere):
        folder.mkdir(parents=True)
    installed = subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)],
                               capture_output=True, text=True)
    if installed.returncode != 0:
        sys.exit(f"cmake --install failed:\n{installed.stdout}{installed.stderr}")
    problems = []
    for part in ("bin/kelhost", "lib/kel/kelxml.so", "lib/kel/kelrtf.so", "lib/kel/kelpdfaces.so",
                 "share/kel/default.reg", "share/kel/styles/default.json",
                 "share/kel/tagsets/csv.tpl"):
        if not (prefix / part).is_file():
            problems.append(f"not installed: {part}")
    if problems:
        sys.exit("\n".join(problems))

    job = jobs / "sample.json"
    shutil.copy(sample, job)
    run = kelhost(prefix, job.resolve(), elsewhere)
    if run.returncode != 0:
        problems.append(f"the installed kelhost ended with status {run.returncode}:\n{run.stderr}")
    written = re.findall(r"^kelhost: wrote (.*)$", run.stdout, re.M)
    for name in ("sample.csv", "sample.rtf", "sample.pdf", "set-frame.html", "sample.db"):
        if not (elsewhere / "out" / name).is_file() or not any(w.endswith(name) for w in written):
            problems.append(f"the installed kelhost did not write {name}")

    # No output may be a module the run loads: a file named into the prefix's module folder
    # in the place of one is refused before anything is written, and the module stays whole.
    module = prefix / "lib/kel/kelrtf.so"
    kept = module.read_bytes()
    into = json.loads(sample.read_text())
    into["destinations"] = [{"name": "RTF", "file": "kelrtf.so"}]
    into.pop("libraries", None)
    path = jobs / "into_modules.json"
    path.write_text(json.dumps(into))
    run = subprocess.run([str(prefix / "bin" / "kelhost"), str(path), "-o", str(prefix / "lib/kel")],
                         cwd=elsewhere, capture_output=True, text=True)
    if run.returncode != 2 or not re.search(
            r"/destinations/0/file: expected an output file that is not an input of the run "
            r"\(kelrtf\.so is the module [^)]*kelrtf\.so\)", run.stderr):
        problems.append(f"an output into a module ended with status {run.returncode}:\n{run.stderr}")
    if module.read_bytes() != kept:
        problems.append("an output was written into the installed kelrtf.so")

    # Taken out of the prefix, a shipped tagset and a module are missing to the installed
    # kelhost, though the build tree still has them.
    (prefix / "share/kel/tagsets/csv.tpl").unlink()
    (prefix / "lib/kel/kelrtf.so").unlink()
    cases = [("csv", {"name": "CSV", "file": "a.csv"}, r"/destinations/0/name: expected a tagset"),
             ("rtf", {"name": "RTF", "file": "a.rtf"}, r"the destination RTF cannot be opened")]
    for name, destination, expected in cases:
        alone = json.loads(sample.read_text())
        alone["destinations"] = [destination]
        alone.pop("libraries", None)
        path = jobs / f"{name}.json"
        path.write_text(json.dumps(alone))
        run = kelhost(prefix, path.resolve(), elsewhere)
        if run.returncode == 0 or not re.search(expected, run.stderr):
            problems.append(f"without the installed {name} files kelhost ended with status "
                            f"{run.returncode}, not refusing the job:\n{run.stderr}")

    # Its --help points at the installed documents.
    shown = subprocess.run([str(prefix / "bin" / "kelhost"), "--help"], capture_output=True,
                           text=True).stdout
    jobs_doc = prefix / "share/doc/kel/kelhost-jobs.md"
    if not jobs_doc.is_file() or str(jobs_doc) not in shown:
        problems.append(f"--help does not point at the installed {jobs_doc}:\n{shown}")

    # A module cut short ends in a message that names it, not in a signal; a shipped file
    # missing from the prefix is named, never taken from the build tree instead.
    module = prefix / "lib/kel/kelxml.so"
    module.write_bytes(module.read_bytes()[:len(module.read_bytes()) // 2])
    html = json.loads(sample.read_text())
    html["destinations"] = [{"name": "HTML", "file": "a.html"}]
    html.pop("libraries", None)
    path = jobs / "html.json"
    path.write_text(json.dumps(html))
    run = kelhost(prefix, path.resolve(), elsewhere)
    if run.returncode not in (1, 2) or not re.search(r"kelxml\.so is cut short", run.stderr):
        problems.append(f"a module cut short ended with status {run.returncode}:\n{run.stderr}")
    (prefix / "share/kel/styles/default.json").unlink()
    run = kelhost(prefix, job.resolve(), elsewhere)
    missing = re.escape(str(prefix / "share/kel/styles/default.json"))
    if run.returncode != 2 or not re.search(rf"the default style {missing} is missing", run.stderr):
        problems.append(f"without its default style the installed kelhost ended with status "
                        f"{run.returncode}:\n{run.stderr}")
    if problems:
        sys.exit("\n".join(problems))
    print(f"installed into {prefix}; the sample ran from {elsewhere}")


if __name__ == "__main__":
    main()
