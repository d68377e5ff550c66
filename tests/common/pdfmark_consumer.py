#!/ usr / bin / env python3
"""The pdfmark text as a real converter reads it: the writer's PostScript page goes through
ghostscript's pdfwrite, qpdf checks the PDF, and its JSON form must hold the link annotation
and the bookmark with its title as given (parentheses and a backslash).

usage: pdfmark_consumer.py WRITER WORK_DIRECTORY
"""
import json
import os
import subprocess
import sys


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def close(values, expected):
    return len(values) == len(expected) and all(abs(a - b) < 0.01 for a, b in zip(values, expected))


def main():
    writer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    ps = os.path.join(work, "pdfmarks.ps")
    pdf = os.path.join(work, "pdfmarks.pdf")
    for path in (ps, pdf):
        if os.path.exists(path):
            os.remove(path)
    run([writer, ps])
    log = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
               "-sOutputFile=" + pdf, ps])
    if "Error" in log:
        sys.exit("ghostscript reported an error:\n" + log)

    check = run(["qpdf", "--check", pdf])
    if "No syntax or stream encoding errors found" not in check:
        sys.exit("qpdf --check:\n" + check)

    document = json.loads(run(["qpdf", "--json", pdf]))
    failures = []

    outlines = document.get("outlines", [])
    if len(outlines) != 1:
        failures.append(f"expected one outline entry, found {len(outlines)}")
    else:
        entry = outlines[0]
        if entry.get("title") != "Means (by group) a\\b":
            failures.append(f"outline title is {entry.get('title')!r}")
        dest = entry.get("dest", [])
#FitR inside the margins : x from 72 points, y from 792 + 72 points.
        if len(dest) != 6 or dest[1] != "/FitR" or not close(dest[2:], [72, 828, 144, 864]):
            failures.append(f"outline destination is {dest!r}")
        if entry.get("destpageposfrom1") != 1:
            failures.append("outline does not lead to page 1")

    objects = document["qpdf"][1]
    links = [o["value"] for o in objects.values()
             if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Link"]
    if len(links) != 1:
        failures.append(f"expected one link annotation, found {len(links)}")
    else:
        link = links[0]
        action = link.get("/A", {})
        if action.get("/S") != "/URI" or action.get("/URI") != "u:http://example.com/report":
            failures.append(f"link action is {action!r}")
        if not close(link.get("/Rect", []), [72, 612, 216, 648]):
            failures.append(f"link rectangle is {link.get('/Rect')!r}")
        page = objects[f"obj:{document['pages'][0]['object']}"]["value"]
        if len(page.get("/Annots", [])) != 1:
            failures.append("the page does not hold the annotation")

    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
