#!/usr/bin/env python3
"""A printed document as ghostscript reads it. The writer prints a printer document, driven
without its agent, through the device manager and the PostScript driver; then

- txtwrite reads back every paragraph, the byline, and each page's date line and page
  number (three pages, numbered 1 to 3);
- png16m renders every page, and on the first PIL finds the rule between the paragraphs it separates,
  the red background around the text it fills, and the PREIMAGE (a green PNG) just left of
  the text it precedes;
- pdfwrite makes a PDF that qpdf checks, in which each link keeps its whole URL ("(", ")",
  "\\", "#part" and "http:" included), the "#name" link leads to that destination name, and
  the flyover note carries its text.

usage: pages_consumer.py WRITER WORK_DIRECTORY
"""
import json
import os
import re
import subprocess
import sys

from PIL import Image

DATE = "00:00 Thursday, January 1, 1970"
PARAGRAPHS = ["Byline caption", "Before rule", "After rule", "Pictured", "Filled", "Noted", "Escaped link",
              "Named link", "Anchored link"] + [f"Paragraph {i}" for i in range(1, 161)]
GREEN = (0, 200, 0)
RED = (255, 0, 0)


def run(args, text=True):
    result = subprocess.run(args, capture_output=True, text=text)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


def gs(device, output, source, *more):
    log = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sPAPERSIZE=letter", "-sDEVICE=" + device,
               "-sOutputFile=" + output, *more, source])
    if "Error" in log:
        sys.exit(f"ghostscript ({device}) reported an error:\n{log}")


def spans(ps, work):
    """The text spans of page 1 with their boxes in points from the page's top left."""
    xml = os.path.join(work, "page1.xml")
    gs("txtwrite", xml, ps, "-dTextFormat=0", "-dFirstPage=1", "-dLastPage=1")
    found = {}
    text = open(xml, encoding="utf-8", errors="replace").read()
    for m in re.finditer(r'<span bbox="(\d+) (\d+) (\d+) (\d+)"[^>]*>(.*?)</span>', text, re.S):
        chars = "".join(re.findall(r'c="([^"]*)"', m.group(5)))
        chars = chars.replace("&quot;", '"').replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
        found[chars] = tuple(int(v) for v in m.groups()[:4])
    return found


def box_of(image, colour):
    """The bounding box (left, top, right, bottom) of the pixels of exactly that colour."""
    mask = Image.new("1", image.size)
    mask.putdata([1 if p == colour else 0 for p in image.getdata()])
    return mask.getbbox()


def dark_rows(image, left, right):
    """Rows at least nine tenths dark between left and right."""
    rows = []
    width, height = image.size
    pixels = image.load()
    for y in range(height):
        dark = sum(1 for x in range(left, right) if sum(pixels[x, y]) < 200)
        if dark >= 0.9 * (right - left):
            rows.append(y)
    return rows


def main():
    writer, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    ps = os.path.join(work, "pages.ps")
    image = os.path.join(work, "green.png")
    for name in os.listdir(work):
        path = os.path.join(work, name)
        if os.path.isfile(path):
            os.remove(path)
    Image.new("RGB", (40, 20), GREEN).save(image)
    run([writer, ps, image])
    failures = []

    # Text: every paragraph once, in order; a date line and its page number on each page.
    txt = os.path.join(work, "pages.txt")
    gs("txtwrite", txt, ps)
    lines = [line.strip() for line in open(txt, encoding="utf-8", errors="replace") if line.strip()]
    headers = [line for line in lines if line.startswith(DATE)]
    numbers = [line[len(DATE):].strip() for line in headers]
    if numbers != ["1", "2", "3"]:
        failures.append(f"page headers {headers!r}")
    body = [line for line in lines if not line.startswith(DATE)]
    if body != PARAGRAPHS:
        missing = [p for p in PARAGRAPHS if p not in body]
        failures.append(f"paragraphs out of order or lost: missing {missing[:5]!r}, extra "
                        f"{[b for b in body if b not in PARAGRAPHS][:5]!r}")

    # Pixels of page 1 at 72 dots per inch: one pixel a point, as txtwrite's boxes.
    at = spans(ps, work)
    for needed in ("Before rule", "After rule", "Pictured", "Filled"):
        if needed not in at:
            failures.append(f"txtwrite has no span {needed!r}: {sorted(at)[:12]!r}")
    gs("png16m", os.path.join(work, "page%d.png"), ps, "-r72")
    rendered = sorted(n for n in os.listdir(work) if re.fullmatch(r"page\d+\.png", n))
    if rendered != ["page1.png", "page2.png", "page3.png"]:
        failures.append(f"pages rendered: {rendered!r}")
    for name in rendered:
        if not Image.open(os.path.join(work, name)).convert("L").getextrema()[0] < 64:
            failures.append(f"{name} shows nothing dark")
    page = Image.open(os.path.join(work, "page1.png")).convert("RGB")
    if not failures:
        before, after = at["Before rule"], at["After rule"]
        rule = [y for y in dark_rows(page, 100, page.size[0] - 100) if before[1] < y < after[1] - 8]
        if not rule:
            failures.append(f"no rule across the page between y {before[1]} and {after[1]}")
        red = box_of(page, RED)
        filled = at["Filled"]
        if not red or not (red[0] <= filled[0] and red[2] >= filled[2] and red[1] < filled[1] <= red[3]):
            failures.append(f"the red background {red} is not around 'Filled' {filled}")
        green = box_of(page, GREEN)
        pictured = at["Pictured"]
        if not green:
            failures.append("the PREIMAGE is not on the page")
        else:
            width, height = green[2] - green[0], green[3] - green[1]
            if abs(width - 2 * height) > 2 or not 15 <= width <= 25:
                failures.append(f"the PREIMAGE is {width} x {height} points, not twice as wide as high")
            if not (0 <= pictured[0] - green[2] <= 2 and abs(green[3] - pictured[1]) <= 2):
                failures.append(f"the PREIMAGE {green} does not stand on the line before 'Pictured' {pictured}")

    # The PDF: links with their whole URLs, the destination name, the note's text.
    pdf = os.path.join(work, "pages.pdf")
    gs("pdfwrite", pdf, ps)
    check = run(["qpdf", "--check", pdf])
    if "No syntax or stream encoding errors found" not in check:
        failures.append("qpdf --check:\n" + check)
    objects = json.loads(run(["qpdf", "--json", pdf]))["qpdf"][1]
    annotations = [o["value"] for o in objects.values() if isinstance(o.get("value"), dict) and
                   o["value"].get("/Type") == "/Annot"]
    uris = sorted(a["/A"]["/URI"] for a in annotations if a.get("/Subtype") == "/Link" and "/A" in a)
    if uris != ["u:http://example.com/a(b)c\\d", "u:http://example.com/page#part"]:
        failures.append(f"link URIs {uris!r}")
    dests = [a.get("/Dest") for a in annotations if a.get("/Subtype") == "/Link" and "/Dest" in a]
    if dests != ["u:results"]:
        failures.append(f"link destinations {dests!r}")
    notes = [(a.get("/T"), a.get("/Contents")) for a in annotations if a.get("/Subtype") == "/Text"]
    if notes != [("u:Flyover", "u:Note (with) brackets \\ too")]:
        failures.append(f"notes {notes!r}")

    if failures:
        sys.exit("\n".join(failures))
    print("pages_consumer: 3 pages, 169 paragraphs, rule, background, image, 3 links and a note read back")


if __name__ == "__main__":
    main()
