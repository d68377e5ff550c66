"""Runs kelhost on a job whose destinations name only an encoding (ISO-8859-1) and reads
each file back as its reader would: the file must be written in that encoding, xmllint
must accept the XML and WML files as they declare themselves, and the accented letters
must come back intact from xml.etree and from the DOM headless Chromium builds of the HTML.
Characters that ISO-8859-1 lacks (the second row: Greek, the euro sign, an emoji) are written
as numeric character references, &#N;, and read back as themselves, never as "?".

argv: kelhost, output directory, job file."""
import json
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun
from check_html import chromium


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text(encoding="utf-8"))
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    table = job["procedures"][0]["output"][0]
    latin = [job["titles"][0]] + [c["header"] for c in table["columns"]] + table["rows"][0]
    beyond = table["rows"][1]
    texts = latin + beyond

    failures = []
    for name in ("latin.xml", "latin.wml", "latin.html"):
        written = (out_dir / name).read_bytes()
        # The bytes are ISO-8859-1, so the check below reads what the job asked for.
        if any(text.encode("iso-8859-1") not in written for text in latin):
            failures.append(f"{name} does not hold the texts in ISO-8859-1")
        for text in beyond:
            referenced = text.encode("ascii", "xmlcharrefreplace")
            if referenced not in written:
                failures.append(f"{name} does not hold {text!r} as {referenced!r}")
        if b"?" in written.replace(b"<?xml", b"").replace(b"?>", b""):
            failures.append(f"{name} holds a '?' where a character was")
    for name in ("latin.xml", "latin.wml"):
        lint = subprocess.run(["xmllint", "--noout", "--nonet", str(out_dir / name)],
                              capture_output=True, text=True)
        if lint.returncode != 0:
            failures.append(f"xmllint refuses {name}:\n{lint.stderr}")
            continue
        read = " ".join(ET.parse(out_dir / name).getroot().itertext())
        failures += [f"{name} does not read back {text!r}" for text in texts if text not in read]
    dom, console = chromium(str(out_dir / "latin.html"))
    if dom is None:
        failures += console
    else:
        failures += [f"latin.html: chromium: {line}" for line in console]
        failures += [f"Chromium does not show {text!r} in latin.html"
                     for text in texts if text not in dom]
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
