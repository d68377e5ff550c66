#!/usr/bin/env python3
"""The HTML destination's file set read back by the real programs: kelhost runs a job through
HTMLSET in the new-file modes 0, 1, 2 and 5 (with a style sheet) and once more without a style
sheet; headless Chromium opens the frame file and every body, contents and pages file without
console errors; every href and src finds its file and its anchor; every picture loads and
Python's PIL decodes it; xmllint --html reports nothing in the style-sheet mode and, without
it, only the end tags of the inline elements the HTML 3.2 markup nests across others; node
--check accepts the code file. The checks are those of check_html.py.

argv: kelhost, output directory, job."""
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_html as ch  # noqa: E402

# The inline elements whose end tags the markup without a style sheet may close across others.
ALLOWED_END_TAGS = {"font", "b", "i", "u", "a"}

DECODE = ("import sys\nfrom PIL import Image\n"
          "for p in sys.argv[1:]:\n    im = Image.open(p)\n    im.load()\n"
          "    print(p, im.size[0], im.size[1])\n")


def decode_pictures(paths):
    """Each picture's size as PIL reads it, by path, or None and PIL's complaint; Debian's
    python3 has PIL when the running interpreter has not."""
    if not paths:
        return {}, ""
    try:
        import PIL  # noqa: F401
        interpreter = sys.executable
    except ImportError:
        interpreter = "/usr/bin/python3"
    run = subprocess.run([interpreter, "-c", DECODE] + paths, capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr.strip()
    sizes = {}
    for line in run.stdout.splitlines():
        path, width, height = line.rsplit(" ", 2)
        sizes[path] = (int(width), int(height))
    return sizes, ""


def xmllint_reports(path, sheet):
    code, said = ch.xmllint(path)
    if code != 0:
        ch.fail("xmllint --html could not read %s (status %d): %s" % (path, code, said))
        return
    reports = [line for line in said.splitlines() if "parser error" in line or "error :" in line]
    for line in reports:
        m = re.search(r"Unexpected end tag : (\w+)", line)
        if sheet or not m or m.group(1).lower() not in ALLOWED_END_TAGS:
            ch.fail("%s: xmllint reported %s" % (os.path.basename(path), line))


def run_variant(kelhost, out_dir, job, mode, sheet):
    variant = json.loads(json.dumps(job))
    destination = variant["destinations"][0]
    destination["new_file"] = mode
    if not sheet:
        destination.pop("stylesheet", None)
    name = "mode%d%s" % (mode, "" if sheet else "_plain")
    directory = os.path.join(out_dir, name)
    os.makedirs(directory)
    job_path = os.path.join(out_dir, name + ".json")
    with open(job_path, "w", encoding="utf-8") as f:
        json.dump(variant, f)
    run = subprocess.run([kelhost, job_path, "-o", directory], capture_output=True, text=True)
    if run.returncode != 0:
        ch.fail("%s: kelhost exited with %d:\n%s" % (name, run.returncode, run.stdout + run.stderr))
        return
    written = sorted(os.path.basename(p)
                     for p in re.findall(r"^kelhost: wrote (.*)$", run.stdout, re.M))
    for needed in ["body.html", "contents.html", "pages.html", "frame.html", "code.js"]:
        if needed not in written:
            ch.fail("%s: %s was not written (%s)" % (name, needed, written))
    bodies = [n for n in written if re.fullmatch(r"body\d*\.html", n)]
    if mode != 0 and len(bodies) < 2:
        ch.fail("%s: new-file mode %d wrote only %s" % (name, mode, bodies))

    pages = {}
    for file_name in written:
        if not file_name.endswith(".html"):
            continue
        path = os.path.join(directory, file_name)
        xmllint_reports(path, sheet)
        pages[file_name] = ch.read_page(path)
        pages[file_name].path = path
    # Each page of every body file ends with the footnotes once, in its own file: read in
    # order, the first title line and the footnote line take turns, a title first and a
    # footnote last, none repeated at the end of a file and none left for the next file.
    for file_name, page in pages.items():
        if not re.fullmatch(r"body\d*\.html", file_name):
            continue
        cells = [ch.cell_text(t) for t in page.texts.get("td", [])]
        marks = ["T" if c == job["titles"][0] else "F" for c in cells
                 if c in (job["titles"][0], job["footnotes"][0])]
        if "".join(marks) != "TF" * (len(marks) // 2):
            ch.fail("%s: %s shows the footnote %d times on %d pages, in the order %s"
                    % (name, file_name, marks.count("F"), marks.count("T"), "".join(marks)))
    for problem in ch.check_links(pages):
        ch.fail("%s: %s" % (name, problem))
    # The pages file links the body's pages, so the link check had anchors to find.
    page_links = [link for _, link in pages["pages.html"].links if "#" in link]
    if not page_links:
        ch.fail("%s: the pages file links no page of the body" % name)

    pictures = sorted({os.path.join(directory, link) for page in pages.values()
                       for tag, link in page.links if tag == "img"})
    if not pictures:
        ch.fail("%s: no picture in the body files" % name)
    sizes, complaint = decode_pictures(pictures)
    if sizes is None:
        ch.fail("%s: PIL could not decode the pictures: %s" % (name, complaint))
        sizes = {}
    for picture in pictures:
        if picture not in sizes or min(sizes[picture]) <= 0:
            ch.fail("%s: %s does not decode as a picture" % (name, picture))
    # The graph's linked areas form its image map.
    if not any("<MAP" in open(p.path, encoding="latin-1").read() for p in pages.values()):
        ch.fail("%s: the graph has no image map" % name)

    for file_name in ["frame.html"] + [n for n in pages if n != "frame.html"]:
        _, console = ch.chromium(os.path.join(directory, file_name))
        for line in console:
            ch.fail("%s: chromium on %s: %s" % (name, file_name, line))

    check = subprocess.run(["node", "--check", os.path.join(directory, "code.js")],
                           capture_output=True, text=True)
    if check.returncode != 0:
        ch.fail("%s: node --check refused code.js: %s" % (name, check.stderr.strip()))


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    with open(job_path, encoding="utf-8") as f:
        job = json.load(f)
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    for mode in (0, 1, 2, 5):
        run_variant(kelhost, out_dir, job, mode, True)
    run_variant(kelhost, out_dir, job, 0, False)
    # The checks catch faults: a broken link, a failing script and an undecodable picture.
    bad = os.path.join(out_dir, "self_check")
    os.makedirs(bad)
    with open(os.path.join(bad, "broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\nnot a picture")
    sizes, _ = decode_pictures([os.path.join(bad, "broken.png")])
    if sizes is not None:
        ch.fail("an undecodable picture was taken: the picture check is blind")
    ch.self_check(bad)


if __name__ == "__main__":
    main()
    if ch.failures:
        sys.exit(1)
    print("ok")
