#!/ usr / bin / env python3
"""The pdfmark text as a real converter reads it: the PostScript page that the writer prints
through the PostScript driver goes through ghostscript's pdfwrite, qpdf checks the PDF, and
its JSON form must hold the link annotation and the bookmark with its title as given
(parentheses and a backslash); pdftotext finds the printed line's words under the link.

usage: pdfmark_consumer.py WRITER WORK_DIRECTORY
"""
import json
import os
import re
import subprocess
import sys


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def close(values, expected, within=0.01):
    return len(values) == len(expected) and all(abs(a - b) < within for a, b in zip(values, expected))


def printed_words(pdf):
    """Each word of the page with its box in PDF points (y upward): left, bottom, right, top."""
    html = run(["pdftotext", "-bbox", pdf, "-"])
    height = float(re.search(r'<page width="[0-9.]+" height="([0-9.]+)"', html).group(1))
    words = []
    for m in re.finditer(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>',
                         html):
        x1, y1, x2, y2 = (float(v) for v in m.groups()[:4])
        words.append((m.group(5), (x1, height - y2, x2, height - y1)))
    return words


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
        # FitR inside the margins: x from 72 points, y from the printer's page height
        # (3149 dots) and the bottom margin (300 dots), at 0.24 points a dot.
        if len(dest) != 6 or dest[1] != "/FitR" or not close(dest[2:], [72, 791.76, 144, 827.76], 0.06):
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
        # The link's colour, blue, as its record gives it: the device never defined it.
        if not close(link.get("/C", []), [0, 0, 1]):
            failures.append(f"link colour is {link.get('/C')!r}, not blue")
        # The page's quarter-inch translation moves the rectangle as it moves the text: the
        # baseline at 629.76 points, the rectangle 6 points below it to 12 above (ghostscript
        # keeps a tenth of a point).
        rect = link.get("/Rect", [])
        if not close(rect, [90, 623.76, 234, 641.76], 0.06):
            failures.append(f"link rectangle is {rect!r}")
        else:
            words = printed_words(pdf)
            if [w[0] for w in words] != ["Means", "by", "group"]:
                failures.append(f"the page's words are {words!r}")
            for word, (left, bottom, right, top) in words:
                if not (rect[0] <= left and right <= rect[2] and rect[1] <= bottom and top <= rect[3]):
                    failures.append(f"{word!r} at {left, bottom, right, top} lies outside the link")
        page = objects[f"obj:{document['pages'][0]['object']}"]["value"]
        if len(page.get("/Annots", [])) != 1:
            failures.append("the page does not hold the annotation")

    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
