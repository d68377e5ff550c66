#!/usr/bin/env python3
"""Hostile jobs through the printed destinations (PS, PDF, PCL), RTF and DS, one table of
cases per destination: papers and resolutions no page can have, PostScript records too short
for a string's escape, contents paths too deep to walk, a font of size 0, image files whose
header claims more pixels than an image may have, style images of RTF, and a data set with
no shown column. Each run must end, without a sanitizer report or a signal, with the status
and the message the case names, and must list as written only the files it wrote. The RTF job
with a style image runs again with its allocations failing one at a time (sampled).

Usage: check_hostile_runs.py KELHOST OUT_DIR"""
import json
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


def run(kelhost, work, name, job):
    out = work / name
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    job_path = work / f"{name}.json"
    job_path.write_text(json.dumps(job))
    try:
        done = subprocess.run([kelhost, str(job_path), "-o", str(out)], capture_output=True,
                              text=True, errors="replace", timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "", out
    return done.returncode, done.stdout + done.stderr, out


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


def main():
    kelhost, work = sys.argv[1], pathlib.Path(sys.argv[2])
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    problems = []
    cases = printed_cases(work) + rtf_cases(work) + ds_cases()
    for name, job, status, pattern in cases:
        got, log, out = run(kelhost, work, name, job)
        if got is None:
            problems.append(f"{name}: no end in {RUN_SECONDS} s")
            continue
        marks = [m for m in SANITIZER_MARKS if m in log]
        if marks or got < 0 or got >= 128:
            problems.append(f"{name}: status {got}, {marks}:\n{log[-3000:]}")
            continue
        if status is None:
            if got not in (0, 1):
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
        if name == "RTF_jpeg_preimage" or name == "RTF_jpeg_postimage":
            rtf = (out / "out.rtf").read_bytes()
            if b"\\jpegblip" not in rtf:
                problems.append(f"{name}: the picture is not in the RTF")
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
