#!/usr/bin/env python3
"""Hostile jobs through the printed destinations (PS, PDF, PCL), RTF and DS, one table of
cases per destination: papers and resolutions no page can have, PostScript records too short
for a string's escape, contents paths too deep to walk, a font of size 0, image files whose
header claims more pixels than an image may have, style images of RTF, and a data set with
no shown column. Each run must end, without a sanitizer report or a signal, with the status
and the message the case names, and must list as written only the files it wrote. The RTF job
with a style image runs again with its allocations failing one at a time (sampled).

Usage: check_hostile_runs.py KELHOST OUT_DIR"""
import concurrent.futures
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import zlib

SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "SUMMARY: UndefinedBehaviorSanitizer")
# Every run ends well inside this; one that does not is a hang.
RUN_SECONDS = 120

PRINTERS = {"PS": "POSTSCRIPT", "PDF": "PDF", "PCL": "PCL5"}


def png_header(path, width, height):
    """A PNG whose header claims width x height pixels, with one tiny deflate stream."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" +
                     chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(b"\0" * 16)) + chunk(b"IEND", b""))


def jpeg_header(path, width, height):
    """A baseline JPEG header (SOI, a quantisation table, SOF0, SOS) that claims width x height."""
    dqt = b"\xFF\xDB" + struct.pack(">H", 67) + b"\x00" + bytes([1] * 64)
    sof = b"\xFF\xC0" + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    sos = b"\xFF\xDA" + struct.pack(">HB", 8, 1) + b"\x01\x00\x00\x3F\x00"
    path.write_bytes(b"\xFF\xD8" + dqt + sof + sos + b"\x00" * 16 + b"\xFF\xD9")


def table(name="T", hidden=False):
    return {"kind": "table", "name": name,
            "columns": [{"header": "Name", "hidden": hidden},
                        {"header": "Age", "type": "numeric", "hidden": hidden}],
            "rows": [["Ann", 12], ["Bo", 14]]}


def printed_job(destination, registry=None, styles=None, path=None, style=None):
    output = table()
    if path is not None:
        output["path"] = path
    d = {"name": destination, "file": "out." + destination.lower()}
    if style:
        d["style"] = style
    job = {"options": {"GENERIC": True}, "titles": ["Hostile"], "destinations": [d],
           "procedures": [{"name": "P", "output": [output]}]}
    if registry:
        job["registry"] = registry
    if styles:
        job["styles"] = styles
    return job


def style_file(work, name, elements):
    path = work / f"{name}.json"
    path.write_text(json.dumps({"templates": {f"Styles.{name}": elements}}))
    return str(path)


def run(kelhost, work, name, job, prepare=None):
    """Runs job with its output under work/name. prepare(out, job_path), when given, lays out
    the directory first and may answer another job path to run."""
    out = work / name
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    job_path = work / f"{name}.json"
    job_path.write_text(json.dumps(job))
    if prepare:
        job_path = prepare(out, job_path) or job_path
    try:
        done = subprocess.run([kelhost, str(job_path), "-o", str(out)], capture_output=True,
                              text=True, errors="replace", timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "", out
    return done.returncode, done.stdout + done.stderr, out


SOURCE = pathlib.Path(__file__).resolve().parents[2]


def one_destination(destination, libraries=None, **keys):
    job = {"options": {"GENERIC": True}, "titles": ["Hostile"],
           "destinations": [{"name": destination, **keys}],
           "procedures": [{"name": "P", "output": [table()]}]}
    if libraries:
        job["libraries"] = libraries
    return job


def moved_into(name, style=None, tagset=None):
    """A prepare step: the job file (and a style or tagset file it reads) moved into the output
    directory under name, so that a destination can name it."""
    def prepare(out, job_path):
        job = json.loads(job_path.read_text())
        for key, text in (("styles", style), ("tagsets", tagset)):
            if text is not None:
                (out / name).write_text(text)
                job[key] = [str(out / name)]
        inside = out / (name if style is None and tagset is None else "job.json")
        inside.write_text(json.dumps(job))
        return inside
    return prepare


def linked(name, target):
    """A prepare step: out/name a symbolic link to target (which need not exist)."""
    def prepare(out, job_path):
        (out / name).symlink_to(target)
    return prepare


def hard_linked(name):
    """A prepare step: out/name a second name (a hard link) of the job file."""
    def prepare(out, job_path):
        os.link(job_path, out / name)
    return prepare


def linked_in_folder(folder, name, target):
    """A prepare step: out/folder/name a symbolic link to target."""
    def prepare(out, job_path):
        (out / folder).mkdir()
        (out / folder / name).symlink_to(target)
    return prepare


def input_cases(work):
    """No output may be an input of its run: the job file, a style or tagset file it reads,
    the shipped registry, by any name (the same name, a hard link, a symbolic link). Each is
    refused before anything is written; verify checks the input is as it was."""
    style = json.dumps({"templates": {"Styles.Mine": {"parent": "Styles.Default"}}})
    tagset = (SOURCE / "tests/e2e/tagset_e2e.tpl").read_text()
    registry = SOURCE / "kernel/files/default.reg"
    refused = r"expected an output file that is not an input of the run \({} is {}"
    new_bodies = one_destination("HTMLSET", file="b.html", new_file=1)
    new_bodies["procedures"].append({"name": "Q", "output": [table("U")]})
    return [
        ("INPUT_job_file", one_destination("HTML", file="job.json"), 2,
         refused.format("job.json", "the job file"), moved_into("job.json")),
        ("INPUT_job_hard_link", one_destination("HTML", file="kept_link.html"), 2,
         refused.format("kept_link.html", "the job file"), hard_linked("kept_link.html")),
        ("INPUT_style_file", {**one_destination("CSV", file="mine.json")}, 2,
         refused.format("mine.json", "the style file /styles/0"), moved_into("mine.json", style=style)),
        ("INPUT_tagset_file", one_destination("RTF", file="e2e.tpl"), 2,
         refused.format("e2e.tpl", "the tagset file /tagsets/0"), moved_into("e2e.tpl", tagset=tagset)),
        ("INPUT_registry", one_destination("PDF", path="sub", file="r.pdf"), 2,
         refused.format("sub/r.pdf", "the registry"),
         linked_in_folder("sub", "r.pdf", registry)),
        # A name made during the run, a further body file of HTMLSET: refused when it opens.
        ("INPUT_new_body", new_bodies, 1, r"ERROR: The file b1\.html cannot be opened: it is "
         r"the job file [^\n]*INPUT_new_body\.json, which the run reads",
         hard_linked("b1.html")),
        ("INPUT_library", one_destination("DS", libraries={"L": "job.json"}, requests=[
            {"select": ["T"], "library": "L", "member": "T"}]), 2,
         r"/libraries/L: " + refused.format("job.json", "the job file"), moved_into("job.json")),
    ]


def link_cases(work):
    """Symbolic links in the output directory are not followed: a linked file of each kind of
    writer (a destination's body, a printed file, RTF, a dangling link, a linked folder, a
    library), each named in its refusal, and the file outside left as it was."""
    outside = work / "outside"
    shutil.rmtree(outside, ignore_errors=True)
    (outside / "folder").mkdir(parents=True)
    (outside / "target.txt").write_text("outside, untouched\n")
    target = outside / "target.txt"
    cases = []
    for destination, name in (("HTML", "o.html"), ("PDF", "o.pdf"), ("RTF", "o.rtf"),
                              ("tagsets.xml", "o.xml")):
        cases.append((f"LINK_{destination}", one_destination(destination, file=name), None,
                      rf"ERROR: [^\n]*{re.escape(name)}[^\n]*: {re.escape(name)} is a symbolic link",
                      linked(name, target)))
    cases.append(("LINK_dangling_CSV", one_destination("CSV", file="o.csv"), None,
                  r"o\.csv is a symbolic link", linked("o.csv", outside / "made.csv")))
    cases.append(("LINK_folder", one_destination("HTML", file="sub/o.html"), None,
                  r"ERROR: [^\n]*sub/o\.html[^\n]*: sub is a symbolic link",
                  linked("sub", outside / "folder")))
    for name in ("l.db", "l.db-wal", "l.db-journal"):
        cases.append((f"LINK_library_{name}", one_destination("DS", libraries={"L": "l.db"}, requests=[
            {"select": ["T"], "library": "L", "member": "T"}]), None,
            rf"The library L \([^)]*l\.db\) cannot be opened: {re.escape(name)} is a symbolic link",
            linked(name, outside / name)))
    return cases


def option_cases():
    """Option values the run cannot use, refused when the job is checked with the nearest
    valid value: papers the registry lacks (case aside), paths out of the output directory,
    devices no graph is drawn on, first page numbers the run's count could push past an
    int, and a style name cut by a NUL."""
    def options(**given):
        job = one_destination("PDF", file="o.pdf")
        job["options"] = {"GENERIC": True, **given}
        return job
    paper = r"/options/PAPERSIZE: expected a paper size of the registry \(Letter, Legal, A4[^)]*\), not "
    cases = [
        ("OPTION_paper_unknown", options(PAPERSIZE="Nope"), 2, paper + '"Nope"'),
        ("OPTION_paper_blank", options(PAPERSIZE="A4 "), 2, paper + '"A4 " \\(did you mean A4\\?\\)'),
        ("OPTION_paper_misspelt", options(PAPERSIZE="Leter"), 2, paper + '"Leter" \\(did you mean Letter\\?\\)'),
        ("OPTION_paper_nul", options(PAPERSIZE="A4\0"), 2,
         r"/options/PAPERSIZE: expected a text without control characters"),
        ("OPTION_paper_huge", options(PAPERSIZE="A" * 100_000), 2,
         paper + '"A{64}\\.\\.\\." \\(a text of 100000 bytes\\)'),
        ("OPTION_printer_path_up", options(PRINTERPATH="(PDF ../escape.pdf)"), 2,
         r"/options/PRINTERPATH: expected a file name inside the output directory"),
        ("OPTION_printer_path_nul", options(PRINTERPATH="PDF\0"), 2,
         r"/options/PRINTERPATH: expected a text without control characters"),
        ("OPTION_printer_unknown", options(PRINTERPATH="PDFF"), 2,
         r"/options/PRINTERPATH: expected a printer of the registry \([^)]*\), not \"PDFF\" "
         r"\(did you mean PDF\?\)"),
        ("OPTION_trantab_up", options(TRANTAB="../../etc/t"), 2,
         r"/options/TRANTAB: expected a file name inside the output directory"),
        ("OPTION_device_unknown", options(DEVICE="PNF"), 2,
         r"/options/DEVICE: expected a graph device \(GIF, JPEG, PNG[^)]*\), not \"PNF\" "
         r"\(did you mean PNG\?\)"),
        ("OPTION_first_page_max", options(**{"4256": 2**31 - 1}), 2,
         r"/options/4256: expected a first page number of at most 1000000000"),
        ("OPTION_first_page_near", options(**{"4256": 2**31 - 2}), 2,
         r"/options/4256: expected a first page number of at most 1000000000"),
        ("OPTION_style_nul", one_destination("HTML", file="o.html", style="Default\0x"), 2,
         r"/destinations/0/style: expected a style template [^\n]*not \"Default\\x00x\""),
    ]
    # Messages that say what the user did wrong: an encoding no file is written in, a report
    # a data-set destination would write, a span past the table's columns.
    report = {"kind": "report", "name": "Sales",
              "classes": [{"name": "Product", "values": ["Apples", "Pears"]}],
              "statistics": [{"name": "Sum", "format": "6.1"}], "row": [["Product"]],
              "column": [["Sum"]], "cells": [{"values": {"Product": "Pears"}, "value": 2.5}]}
    ds_report = one_destination("DS", libraries={"L": "l.db"},
                                requests=[{"select": ["T", "sales"], "library": "L"}])
    ds_report["procedures"][0]["output"].append(report)
    wide_span = one_destination("HTML", file="o.html")
    wide_span["procedures"][0]["output"][0]["spans"] = [{"text": "S", "first": 0, "last": 7}]
    cases += [
        ("MESSAGE_encoding", one_destination("HTML", file="o.html", encoding="utf-9"), 2,
         r"(?s)^(?!.*no open file).*/destinations/0/encoding: expected an encoding the file can "
         r"be written in \([^)]*\), not \"utf-9\" \(did you mean UTF-8\?\)"),
        ("MESSAGE_ds_report", ds_report, 2,
         r"(?s)^(?!.*REPORT_VIEW).*/destinations/0/requests/0/select/1: expected the name of a "
         r"table, tree, listing or graph: sales is a report"),
        ("MESSAGE_span_last", wide_span, 2,
         r"/procedures/0/output/0/spans/0/last: expected a column index from the span's first, "
         r"0, to 1 \(the table has 2 columns\), not 7"),
    ]
    # Accepted as they are meant: a paper and a device in any case, the highest first page.
    cases.append(("OPTION_paper_case", options(PAPERSIZE="a4"), 0, r"kelhost: wrote [^\n]*o\.pdf"))
    lower_device = one_destination("RTF", file="o.rtf")
    lower_device["options"]["DEVICE"] = "png"
    lower_device["procedures"][0]["output"].append(
        {"kind": "graph", "name": "G", "elements": [
            {"shape": "rectangle", "fill": True, "points": [10, 10, 90, 90]}]})
    cases.append(("OPTION_device_case", lower_device, 0, r"kelhost: wrote [^\n]*o\.rtf"))
    cases.append(("OPTION_first_page_most", options(**{"4256": 1_000_000_000}), 0,
                  r"kelhost: wrote [^\n]*o\.pdf"))
    return cases


def printed_cases(work):
    """(name, job, status, log pattern) for each printed destination."""
    big_png = work / "big.png"
    png_header(big_png, 100_000, 100_000)
    bomb_png = work / "bomb.png"
    png_header(bomb_png, 20_000, 20_000)
    big_jpeg = work / "big.jpg"
    jpeg_header(big_jpeg, 60_000, 60_000)
    cases = []
    for destination, printer in PRINTERS.items():
        key = f"CORE\\PRINTING\\PRINTERS\\{printer}\\PRINTER SETUP\\RESOLUTION\\300"
        paper = "CORE\\PRINTING\\PAPER SIZES\\Letter"
        refused_paper = r"ERROR: The printer's paper of [^ ]+ by [^ ]+ inches is refused"
        refused_resolution = r"ERROR: The printer's resolution of [^ ]+ by [^ ]+ dots per inch is refused"
        for what, values, pattern in (
                ("negative_height", {paper: {"Height": -11.0}}, refused_paper),
                ("negative_width", {paper: {"Width": -8.5}}, refused_paper),
                ("zero_paper", {paper: {"Height": 0.0, "Width": 0.0}}, refused_paper),
                ("huge_paper", {paper: {"Height": 1e9}}, refused_paper),
                ("hugest_paper", {paper: {"Width": 1e308}}, refused_paper),
                ("zero_resolution", {key: {"Xresolution": 0.0}}, refused_resolution),
                ("huge_resolution", {key: {"Yresolution": 1e9}}, refused_resolution)):
            cases.append((f"{destination}_{what}", printed_job(destination, registry=values), 2,
                          pattern))
        # Images whose header claims too many pixels: refused before their samples are made,
        # the default image drawn instead, as for a file that cannot be read.
        for what, image in (("huge_png", big_png), ("png_bomb", bomb_png), ("huge_jpeg", big_jpeg)):
            style = style_file(work, f"Img{destination}{what.replace('_', '')}",
                               {"SystemTitle": {"preimage": str(image)}})
            cases.append((f"{destination}_{what}",
                          printed_job(destination, styles=[style],
                                      style=f"Img{destination}{what.replace('_', '')}"), 0,
                          r"WARNING: The image file [^\n]* is \d+ by \d+ pixels, more than the "
                          r"40000000 an image may have"))
    # A PostScript printer whose records hold one byte: no string's escape fits.
    cases.append(("PS_buffer_size_1", printed_job("PS", registry={
        "CORE\\PRINTING\\PRINTERS\\POSTSCRIPT\\ADVANCED": {"Buffer Size": 1}}), 2,
        r"ERROR: The printer's records of 1 bytes .its \"Buffer Size\". are refused"))
    cases.append(("PS_language_buffer_size_1", printed_job("PS", registry={
        "CORE\\PRINTING\\PSL": {"Buffer Size": 1}}), 2,
        r"ERROR: The printer's records of 1 bytes"))
    # Records longer than any buffer a printer takes: refused with their size, for PostScript
    # and PCL alike, not said to be too short.
    for destination, printer in (("PS", "POSTSCRIPT"), ("PCL", "PCL5")):
        cases.append((f"{destination}_buffer_size_huge", printed_job(destination, registry={
            f"CORE\\PRINTING\\PRINTERS\\{printer}\\ADVANCED": {"Buffer Size": 2**31 - 1}}), 2,
            r"(?s)^(?!.*too small for the request).*ERROR: The printer's records of 2147483647 "
            r"bytes .its \"Buffer Size\". are refused: a record holds at most 1048576\."))
    # A contents path deeper than any walk of it is refused when the job is checked.
    for destination in ("PS", "PDF"):
        job = printed_job(destination, path=[f"F{i}" for i in range(20_000)])
        if destination == "PS":
            job["destinations"][0]["pdfmark"] = True
        cases.append((f"{destination}_deep_contents", job, 2,
                      r"/procedures/0/output/0/path: expected at most 100 contents folders"))
    # A font of size 0: the style file is refused.
    zero = style_file(work, "ZeroFont", {"Data": {"font_size": "0pt"}})
    cases.append(("PS_zero_font", printed_job("PS", styles=[zero]), 2,
                  r"ZeroFont.json: /templates/Styles.ZeroFont/Data/font_size: expected a font size: a "
                  r"number above 0"))
    return cases


def rtf_cases(work):
    """Style images of RTF: a JPEG, a missing file, a directory; the document's delete empties
    the collection of pictures after the run's end."""
    # RTF embeds a JPEG's bytes as they are: a header is file enough.
    picture = work / "small.jpg"
    jpeg_header(picture, 8, 8)
    missing = work / "missing.jpg"
    cases = []
    for what, image, status, pattern in (
            ("jpeg", picture, 0, r"kelhost: wrote [^\n]*out\.rtf"),
            ("missing", missing, None, r"missing\.jpg"),
            ("directory", work, None, r"")):
        for slot in ("preimage", "postimage"):
            name = f"Rtf{what}{slot}"
            style = style_file(work, name, {"SystemTitle": {slot: str(image)}, "Data": {slot: str(image)}})
            cases.append((f"RTF_{what}_{slot}", printed_job("RTF", styles=[style], style=name),
                          status, pattern))
    return cases


def ds_cases():
    """A data set whose columns are all hidden has no variables: it is not written and not
    listed, and the run's status says so; the next request's data set is written."""
    job = {"libraries": {"L": "l.db"},
           "destinations": [{"name": "DS", "requests": [
               {"select": ["T"], "library": "L", "member": "T"},
               {"select": ["U"], "library": "L", "member": "U"}]}],
           "procedures": [{"name": "P", "output": [table("T", hidden=True), table("U")]}]}
    # A request without a member: the library names the data set, and so does the log.
    unnamed = {"libraries": {"L": "l.db"},
               "destinations": [{"name": "DS", "requests": [{"select": ["U"], "library": "L"}]}],
               "procedures": [{"name": "P", "output": [table("U")]}]}
    return [("DS_all_hidden", job, 1, r"The data set T has no variables; it is not written"),
            ("DSN_no_member", unnamed, 0, r"(?m)^kelhost: data set L\.DATA1$")]


def log_lost_problems(kelhost, work):
    """A log whose reader has gone (`kelhost job.json 2>&1 | head -1`): no signal ends the run,
    its files are written whole, as a run whose log is read writes them, and the status (3)
    says the log was lost."""
    job = one_destination("HTML", file="o.html")
    job["destinations"] += [{"name": "RTF", "file": "o.rtf"}, {"name": "CSV", "file": "o.csv"}]
    job_path = work / "log_lost.json"
    job_path.write_text(json.dumps(job))
    problems = []
    outputs = {}
    for how in ("read", "closed"):
        out = work / f"log_{how}"
        shutil.rmtree(out, ignore_errors=True)
        read_end, write_end = os.pipe()
        if how == "closed":
            os.close(read_end)
        done = subprocess.run([kelhost, str(job_path), "-o", str(out)], stdout=write_end,
                              stderr=write_end, timeout=RUN_SECONDS)
        os.close(write_end)
        if how == "read":
            with os.fdopen(read_end, "rb") as log:
                log.read()
        expected = 0 if how == "read" else 3
        if done.returncode != expected:
            problems.append(f"log {how}: status {done.returncode}, expected {expected}")
        outputs[how] = {name: (out / name).read_bytes() if (out / name).exists() else None
                        for name in ("o.html", "o.rtf", "o.csv")}
    for name, data in outputs["closed"].items():
        if not data or data != outputs["read"][name]:
            problems.append(f"log closed: {name} differs from the run whose log was read "
                            f"({len(data or b'')} bytes)")
    return problems


def racing_library_problems(kelhost, work):
    """Two runs writing one library at once: each lists only files that are there when it
    ends (the other run's journal, gone by then, is not among them), and one that lost the
    library ends with status 1."""
    job = one_destination("DS", libraries={"L": "l.db"},
                          requests=[{"select": ["T"], "library": "L", "member": "T"}])
    job["procedures"][0]["output"][0]["rows"] = [[f"row {i}", i] for i in range(300)]
    job_path = work / "racing.json"
    job_path.write_text(json.dumps(job))
    out = work / "racing"
    problems = []
    for round_ in range(12):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        runs = [subprocess.Popen([kelhost, str(job_path), "-o", str(out)], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True) for _ in range(2)]
        for p in runs:
            log = p.communicate(timeout=RUN_SECONDS)[0]
            if p.returncode not in (0, 1) or any(m in log for m in SANITIZER_MARKS):
                problems.append(f"racing round {round_}: status {p.returncode}:\n{log[-2000:]}")
            for listed in re.findall(r"^kelhost: wrote (.*)$", log, re.M):
                if not pathlib.Path(listed).is_file():
                    problems.append(f"racing round {round_}: {listed} is listed but not there")
    return problems


def case_problems(kelhost, work, case):
    """Runs one case and answers what is wrong with its run."""
    name, job, status, pattern, *prepare = case
    problems = []
    outside = work / "outside"
    inputs = {p: p.read_bytes() for p in [SOURCE / "kernel/files/default.reg"]}
    got, log, out = run(kelhost, work, name, job, *prepare)
    if got is None:
        return [f"{name}: no end in {RUN_SECONDS} s"]
    marks = [m for m in SANITIZER_MARKS if m in log]
    if marks or got < 0 or got >= 128:
        return [f"{name}: status {got}, {marks}:\n{log[-3000:]}"]
    if name.startswith("LINK_"):
        # The linked file is lost: the run fails, and nothing outside is written.
        made = sorted(str(p.relative_to(outside)) for p in outside.rglob("*"))
        if got not in (1, 2):
            problems.append(f"{name}: status {got}, expected 1 or 2:\n{log[-2000:]}")
        if made != ["folder", "target.txt"] or (outside / "target.txt").read_bytes() != \
                b"outside, untouched\n":
            problems.append(f"{name}: the run wrote outside its directory: {made}")
        shutil.rmtree(outside)
        (outside / "folder").mkdir(parents=True)
        (outside / "target.txt").write_text("outside, untouched\n")
    if name.startswith("INPUT_"):
        # Each input the case made reads as it was written.
        for path, start in ((out / "job.json", "{"), (out / "mine.json", '{"templates"'),
                            (out / "e2e.tpl", "/* A compact tagset"),
                            (work / f"{name}.json", "{")):
            if path.exists() and not path.read_text(errors="replace").startswith(start):
                problems.append(f"{name}: the input {path} was overwritten")
        for path, data in inputs.items():
            if path.read_bytes() != data:
                problems.append(f"{name}: the input {path} was changed")
    if status is None:
        if got not in (0, 1, 2) or (got == 0 and name.startswith("LINK_")):
            problems.append(f"{name}: status {got}:\n{log[-2000:]}")
    elif got != status:
        problems.append(f"{name}: status {got}, expected {status}:\n{log[-2000:]}")
    if pattern and not re.search(pattern, log):
        problems.append(f"{name}: the log does not match {pattern!r}:\n{log[-2000:]}")
    # A run refused before it printed lists no file as written; the data sets' database
    # holds what was written.
    for listed in re.findall(r"^kelhost: wrote (.*)$", log, re.M):
        if got == 2:
            problems.append(f"{name}: status {got} but {listed} is listed as written")
    if name == "DSN_no_member" and re.search(r"^kelhost: data set L\.$", log, re.M):
        problems.append(f"{name}: a data set without a name is listed:\n{log}")
    if name.startswith("DS_"):
        if re.search(r"^kelhost: data set L\.T$", log, re.M):
            problems.append(f"{name}: the data set L.T that was not written is listed")
        if not re.search(r"^kelhost: data set L\.U$", log, re.M):
            problems.append(f"{name}: the data set L.U is not listed:\n{log}")
        tables = subprocess.run(["sqlite3", str(out / "l.db"), ".tables"], capture_output=True,
                                text=True).stdout.split()
        if "T" in tables or "U" not in tables:
            problems.append(f"{name}: l.db holds {tables}")
    # A device named in lower case is the device: RTF draws the graph as a PNG picture.
    if name == "OPTION_device_case" and b"\\pngblip" not in (out / "o.rtf").read_bytes():
        problems.append(f"{name}: the graph is not a PNG picture in the RTF")
    if name == "RTF_jpeg_preimage" or name == "RTF_jpeg_postimage":
        rtf = (out / "out.rtf").read_bytes()
        if b"\\jpegblip" not in rtf:
            problems.append(f"{name}: the picture is not in the RTF")
    return problems


def main():
    kelhost, work = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    problems = []
    cases = (printed_cases(work) + rtf_cases(work) + ds_cases() + input_cases(work) +
             link_cases(work) + option_cases())
    # Each case writes only under its own directory, so they run side by side; the linked
    # cases share the folder outside and run one at a time after them.
    apart = [c for c in cases if not c[0].startswith("LINK_")]
    with concurrent.futures.ThreadPoolExecutor(max(2, min(4, os.cpu_count() or 1))) as pool:
        for found in pool.map(lambda case: case_problems(kelhost, work, case), apart):
            problems += found
    for case in cases:
        if case[0].startswith("LINK_"):
            problems += case_problems(kelhost, work, case)
    problems += log_lost_problems(kelhost, work)
    problems += racing_library_problems(kelhost, work)
    # The RTF job with a style image, its allocations failed one at a time (sampled): no
    # failure may end in a sanitizer report, a signal, a false success or a status that only
    # kelhost's count of the allocations refused gave. (A failed resolve
    # once left the font slot that the size look-up read as an object.)
    sweep = pathlib.Path(__file__).resolve().parents[2] / "bench" / "alloc_sweep.py"
    swept = subprocess.run([sys.executable, str(sweep), kelhost, str(work / "RTF_jpeg_preimage.json"),
                            "--stride", "11", "--first", "5", "--jobs", "2"],
                           capture_output=True, text=True, errors="replace")
    if swept.returncode != 0:
        problems.append("allocation failures of RTF_jpeg_preimage:\n" + swept.stdout[-4000:])
    for p in problems:
        print("FAIL: " + p)
    if problems:
        sys.exit(1)
    print(f"ok: {len(cases)} hostile jobs")


if __name__ == "__main__":
    main()
