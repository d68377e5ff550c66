#!/usr/bin/env python3
"""Output files that are not what a run may write, and what kelhost says it wrote.

Hostile outputs, one table: a FIFO, a device node, another name (a hard link) of a file
outside the output directory, a loaded module, a library that is a FIFO or another name of a
database elsewhere, a catalogs folder the graph devices cannot be written into. Each run ends
(no hang, no signal, no sanitizer report) with a non-zero status and an ERROR that names the
file and why, lists nothing it did not write, and leaves the file and whatever it leads to as
they were.

A race: names of the job file appear and go at the names the run's outputs take while it
runs; the job file must stay whole, and every file listed as written must hold the run's
output, not the job.

What is listed: a file the user's shell sends into the output directory during the run is no
file the run wrote. A list that cannot be written (standard output a closed pipe) is said in
the log, which is still read.

Usage: check_hostile_outputs.py KELHOST OUT_DIR TEST_MODULE_DIR"""
import json
import os
import pathlib
import re
import shutil
import sqlite3
import stat
import subprocess
import sys
import time

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")
# Every run ends well inside this; one that does not waits on a FIFO for ever.
RUN_SECONDS = 30

OUTSIDE_TEXT = b"a file outside the output directory, which no run may change\n"


def table(name="T"):
    return {"kind": "table", "name": name,
            "columns": [{"header": "Name"}, {"header": "Age", "type": "numeric"}],
            "rows": [["Ann", 12], ["Bo", 14]]}


def one_destination(name, libraries=None, **keys):
    job = {"options": {"GENERIC": True}, "titles": ["Hostile"],
           "destinations": [{"name": name, **keys}],
           "procedures": [{"name": "P", "output": [table()]}]}
    if libraries:
        job["libraries"] = libraries
    return job


def ds_job():
    return one_destination("DS", libraries={"L": "l.db"},
                           requests=[{"select": ["T"], "library": "L", "member": "T"}])


# Prepare steps: each lays out the output directory (and what lies beside it) before the run,
# and answers the files whose bytes must be the same after it.
def fifo(name):
    def prepare(out, work):
        os.mkfifo(out / name)
        return {}
    return prepare


def device(name):
    """A node of the null device: a run that writes into it reports success and keeps nothing."""
    def prepare(out, work):
        os.mknod(out / name, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        return {}
    return prepare


def outside_file(work, name):
    target = work / "outside" / name
    target.parent.mkdir(exist_ok=True)
    target.write_bytes(OUTSIDE_TEXT)
    return target


def hard_link(name):
    """out/name another name of a file outside the output directory."""
    def prepare(out, work):
        target = outside_file(work, out.name + ".txt")
        os.link(target, out / name)
        return {target: OUTSIDE_TEXT}
    return prepare


def linked_database(name):
    """out/name another name of an SQLite database outside the output directory."""
    def prepare(out, work):
        target = work / "outside" / (out.name + ".db")
        target.parent.mkdir(exist_ok=True)
        target.unlink(missing_ok=True)
        with sqlite3.connect(target) as db:
            db.execute("CREATE TABLE kept (n INTEGER)")
        os.link(target, out / name)
        return {target: target.read_bytes()}
    return prepare


def module_copy(module_dir):
    """The job's own module kept in the output directory, under the name its file takes."""
    def prepare(out, work):
        shutil.copy(module_dir / "keltsto.so", out / "keltsto.so")
        return {out / "keltsto.so": (out / "keltsto.so").read_bytes()}
    return prepare


def devices_a_file(out, work):
    """The job's catalogs, where the graph devices would be written, hold a file in the place
    of the devices' catalog."""
    (out / "cat" / "kelhelp").mkdir(parents=True)
    (out / "cat" / "kelhelp" / "devices").write_text("not a catalog\n")
    return {}


def hostile_cases(work, module_dir):
    """(name, job, prepare, environment, log pattern). Every case must fail."""
    refused = r"ERROR: [^\n]*{}[^\n]*cannot be [^\n]*: {}"
    not_regular = "it is {}, not a regular file"
    two_names = r"it has 2 names \(hard links\)"
    # The job's own module is loaded for its destination before any file opens.
    otest = one_destination("OTEST", file="events.txt")
    otest["modules"] = {"otest": "keltsto"}
    otest["destinations"].append({"name": "HTML", "file": "keltsto.so"})
    # The devices are written as the run starts, whether a graph needs them or not.
    catalogs = one_destination("HTML", file="o.html")
    catalogs["catalogs"] = str(work / "CATALOG_devices_a_file" / "cat")
    return [
        ("FIFO_HTML", one_destination("HTML", file="o.html"), fifo("o.html"), {},
         refused.format(r"o\.html", not_regular.format(r"a FIFO \(named pipe\)"))),
        # A printed file is opened as the printer closes, after every page is drawn.
        ("FIFO_PDF", one_destination("PDF", file="o.pdf"), fifo("o.pdf"), {},
         refused.format(r"o\.pdf", not_regular.format(r"a FIFO \(named pipe\)"))),
        ("FIFO_library", ds_job(), fifo("l.db"), {},
         r"The library L \([^)]*l\.db\) cannot be opened: " +
         not_regular.format(r"a FIFO \(named pipe\)")),
        ("FIFO_library_wal", ds_job(), fifo("l.db-wal"), {},
         r"The library L \([^)]*l\.db\) cannot be opened: l\.db-wal is a FIFO"),
        ("DEVICE_CSV", one_destination("CSV", file="o.csv"), device("o.csv"), {},
         refused.format(r"o\.csv", not_regular.format("a character device"))),
        ("DEVICE_PS", one_destination("PS", file="o.ps"), device("o.ps"), {},
         refused.format(r"o\.ps", not_regular.format("a character device"))),
        ("DEVICE_RTF", one_destination("RTF", file="o.rtf"), device("o.rtf"), {},
         refused.format(r"o\.rtf", not_regular.format("a character device"))),
        ("HARD_LINK_HTML", one_destination("HTML", file="o.html"), hard_link("o.html"), {},
         refused.format(r"o\.html", two_names)),
        ("HARD_LINK_PDF", one_destination("PDF", file="o.pdf"), hard_link("o.pdf"), {},
         refused.format(r"o\.pdf", two_names)),
        ("HARD_LINK_HTMLSET_contents",
         one_destination("HTMLSET", file="b.html", contents="c.html"), hard_link("c.html"), {},
         refused.format(r"c\.html", two_names)),
        ("HARD_LINK_library", ds_job(), linked_database("l.db"), {},
         r"The library L \([^)]*l\.db\) cannot be opened: " + two_names),
        # The module the run loaded, in the place of the destination's file.
        ("MODULE_own", otest, module_copy(module_dir), {"KEL_MODULE_PATH": "{out}"},
         refused.format(r"keltsto\.so", r"it is the module [^\n]*keltsto\.so, which the run reads")),
        ("CATALOG_devices_a_file", catalogs, devices_a_file, {},
         r"ERROR: The catalog directory [^\n]*kelhelp/devices cannot be used"),
    ]


def run(kelhost, job_path, out, env=None, **streams):
    try:
        done = subprocess.run([kelhost, str(job_path), "-o", str(out)], text=True,
                              errors="replace", timeout=RUN_SECONDS,
                              env={**os.environ, **(env or {})}, **streams)
    except subprocess.TimeoutExpired:
        return None
    return done


def listed(log):
    return re.findall(r"^kelhost: wrote (.*)$", log, re.M)


def sanitizer_or_signal(name, done, log):
    marks = [m for m in SANITIZER_MARKS if m in log]
    if marks or done.returncode < 0 or done.returncode >= 128:
        return [f"{name}: status {done.returncode}, {marks}:\n{log[-3000:]}"]
    return []


def hostile_problems(kelhost, work, module_dir):
    problems = []
    for name, job, prepare, env, pattern in hostile_cases(work, module_dir):
        out = work / name
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        job_path = work / f"{name}.json"
        job_path.write_text(json.dumps(job))
        kept = prepare(out, work)
        before = {p: os.lstat(p) for p in out.iterdir() if not p.is_dir()}
        env = {k: v.format(out=out) for k, v in env.items()}
        done = run(kelhost, job_path, out, env, capture_output=True)
        if done is None:
            problems.append(f"{name}: no end in {RUN_SECONDS} s")
            continue
        log = done.stdout + done.stderr
        found = sanitizer_or_signal(name, done, log)
        if found:
            problems += found
            continue
        # An ERROR line never ends with status 0.
        if done.returncode not in (1, 2):
            problems.append(f"{name}: status {done.returncode}, expected 1 or 2:\n{log[-2000:]}")
        if not re.search(pattern, log):
            problems.append(f"{name}: the log does not match {pattern!r}:\n{log[-2000:]}")
        for path, data in kept.items():
            if path.read_bytes() != data:
                problems.append(f"{name}: {path} was written into")
        # The refused file is as it was, and not listed.
        for path, st in before.items():
            now = os.lstat(path) if os.path.lexists(path) else None
            if not now or (now.st_ino, now.st_mode, now.st_size) != (st.st_ino, st.st_mode,
                                                                     st.st_size):
                problems.append(f"{name}: {path.name} was {'changed' if now else 'removed'}")
            if any(pathlib.Path(w) == path for w in listed(done.stdout)):
                problems.append(f"{name}: the refused {path.name} is listed as written")
    return problems


RACER = r"""
import os, sys
job, stop, names = sys.argv[1], sys.argv[2], sys.argv[3:]
job_inode = os.stat(job).st_ino

def own(name):
    try:
        return os.lstat(name).st_ino != job_inode
    except FileNotFoundError:
        return False

# The first name is left alone: the job's check before the run would find the job there and
# refuse the whole job. Once the run has made its file, a name of the job appears and goes at
# the next name the run will take, until the run's own file stands in it or in the name after
# it (the run went on past a name it refused).
at = 0
while not os.path.exists(stop) and at < len(names):
    if at == 0 and not own(names[0]):
        continue
    if own(names[at]) or (at + 1 < len(names) and own(names[at + 1])):
        at += 1
        continue
    try:
        os.unlink(names[at])
    except FileNotFoundError:
        pass
    try:
        os.link(job, names[at])
    except OSError:
        pass
"""


def race_problems(kelhost, work):
    """Twenty CSV files opened one after another while a second process keeps putting a name
    of the job file where the next one goes. Two runs of a fraction of a second each."""
    names = [f"o{i}.csv" for i in range(20)]
    job = {"destinations": [{"name": "CSV", "file": n} for n in names],
           "procedures": [{"name": "P", "output": [table()]}]}
    problems = []
    for round_ in range(2):
        out = work / f"race{round_}"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        job_path = work / f"race{round_}.json"
        job_text = json.dumps(job)
        job_path.write_text(job_text)
        stop = work / f"race{round_}.stop"
        stop.unlink(missing_ok=True)
        racer = subprocess.Popen([sys.executable, "-c", RACER, str(job_path), str(stop)] +
                                 [str(out / n) for n in names])
        time.sleep(0.05)
        done = run(kelhost, job_path, out, capture_output=True)
        stop.touch()
        racer.wait(timeout=RUN_SECONDS)
        if done is None:
            problems.append(f"race {round_}: no end in {RUN_SECONDS} s")
            continue
        log = done.stdout + done.stderr
        problems += sanitizer_or_signal(f"race {round_}", done, log)
        if job_path.read_text(errors="replace") != job_text:
            problems.append(f"race {round_}: the job file was written into:\n{log[-2000:]}")
        job_inode = job_path.stat().st_ino
        for written in listed(done.stdout):
            path = pathlib.Path(written)
            if not path.is_file() or path.stat().st_ino == job_inode:
                problems.append(f"race {round_}: {written} is listed as written, but it is "
                                f"{'the job file' if path.is_file() else 'not there'}")
        if done.returncode == 0 and re.search(r"^ERROR", done.stderr, re.M):
            problems.append(f"race {round_}: an ERROR, and status 0:\n{log[-2000:]}")
    return problems


def listing_problems(kelhost, work):
    """The log sent by the shell into the output directory is not listed; the list a closed
    pipe cannot take is said in the log."""
    problems = []
    job = one_destination("HTML", file="o.html")
    job["destinations"].append({"name": "RTF", "file": "o.rtf"})
    job_path = work / "listing.json"
    job_path.write_text(json.dumps(job))
    out = work / "listing"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    with open(out / "log.txt", "w") as log_file:
        done = run(kelhost, job_path, out, stdout=subprocess.PIPE, stderr=log_file)
    names = sorted(pathlib.Path(w).name for w in listed(done.stdout))
    if done.returncode != 0 or names != ["o.html", "o.rtf"]:
        problems.append(f"a log in the output directory: status {done.returncode}, "
                        f"listed {names}, not o.html and o.rtf")

    # An output directory named through a link: the files are listed under the name given.
    target = work / "listing_target"
    shutil.rmtree(target, ignore_errors=True)
    target.mkdir()
    link = work / "listing_link"
    link.unlink(missing_ok=True)
    link.symlink_to(target)
    done = run(kelhost, job_path, link, capture_output=True)
    if done.returncode != 0 or sorted(listed(done.stdout)) != [str(link / "o.html"),
                                                                str(link / "o.rtf")]:
        problems.append(f"an output directory named through a link: status {done.returncode}, "
                        f"listed {listed(done.stdout)}")

    read_end, write_end = os.pipe()
    os.close(read_end)
    done = run(kelhost, job_path, work / "listing_closed", stdout=write_end,
               stderr=subprocess.PIPE)
    os.close(write_end)
    if done.returncode != 3 or not re.search(
            r"^kelhost: the list of written files could not be written to standard output",
            done.stderr, re.M):
        problems.append(f"a list into a closed pipe: status {done.returncode}, and the log "
                        f"does not say the list was lost:\n{done.stderr[-2000:]}")
    return problems


def main():
    kelhost, work, module_dir = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    problems = (hostile_problems(kelhost, work, module_dir) + race_problems(kelhost, work) +
                listing_problems(kelhost, work))
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
