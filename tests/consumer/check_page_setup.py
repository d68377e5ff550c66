"""How a printed destination's page is set up, read back by the programs a reader would use:
the orientation and the paper's exact size (pdfinfo, ghostscript's bounding box, the RTF
page setup read by unrtf), what a colour printer paints (the page rendered by ghostscript,
its pixels read back), the colour and the text of a cell's link (qpdf's JSON, pdftotext),
where the PostScript's page texts stand against its bounding box, and the status and log of
a destination whose file cannot be opened, and a graph's title and border on its page.
Usage: check_page_setup.py KELHOST OUT_DIR CASE; CASE is paper, colour, links, graph or
unopened."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

OPTIONS = {"GENERIC": True}
TABLE = {"kind": "table", "name": "Class", "label": "Class data",
         "columns": [{"header": "Name"}, {"header": "Height", "type": "numeric", "format": "5.1"}],
         "rows": [["Alfred", 69], ["Alice", 56.5], ["Barbara", 65.3]]}


def fail(problems):
    if problems:
        sys.exit("\n".join(str(p) for p in problems[:40]))


def run(args, check=True):
    result = subprocess.run(args, capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.exit(f"{' '.join(map(str, args))} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def kelhost_run(kelhost, folder, job, styles=None):
    """Writes the job (and its style files) into a fresh folder, runs kelhost there; answers
    the finished process."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, style in (styles or {}).items():
        (folder / name).write_text(json.dumps(style))
    if "styles" in job:
        job = {**job, "styles": [str(folder / name) for name in job["styles"]]}
    (folder / "job.json").write_text(json.dumps(job))
    return run([kelhost, str(folder / "job.json"), "-o", str(folder)], check=False)


def ran(process, problems, what):
    if process.returncode != 0:
        problems.append(f"{what}: kelhost ended with {process.returncode}:\n{process.stdout}{process.stderr}")
        return False
    return True


def page_sizes(pdf):
    """Each page's size in points, as pdfinfo gives it."""
    shown = run(["pdfinfo", "-f", "1", "-l", "999", str(pdf)]).stdout
    return [(float(w), float(h)) for w, h in re.findall(r"Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", shown)]


def bounding_box(ps):
    """The box ghostscript finds the ink of the first page in, and the box the file declares."""
    found = run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", "-dLastPage=1", str(ps)])
    ink = [float(v) for v in re.search(r"%%HiResBoundingBox: ([\d. ]+)", found.stderr).group(1).split()]
    declared = [float(v) for v in re.search(rb"%%BoundingBox: ([\d. ]+)", ps.read_bytes()).group(1).split()]
    return ink, declared


def check_paper(kelhost, out_dir):
    """Portrait and landscape Letter, and A4, through PDF, PS and RTF."""
    problems = []
    cases = [
        # (options, PDF page size, RTF page setup)
        ({}, (612, 792), r"\paperw12240\paperh15840"),
        ({"ORIENTATION": "LANDSCAPE"}, (792, 612), r"\landscape\paperw15840\paperh12240"),
        ({"PAPERSIZE": "A4"}, (595.28, 841.89), r"\paperw11906\paperh16838"),
        ({"PAPERSIZE": "A4", "ORIENTATION": "landscape"}, (841.89, 595.28), r"\landscape\paperw16838\paperh11906"),
    ]
    for number, (options, size, setup) in enumerate(cases):
        what = f"options {options}"
        job = {"options": {**OPTIONS, **options}, "titles": ["Page setup"],
               "destinations": [{"name": "PDF", "file": "t.pdf"}, {"name": "PS", "file": "t.ps"},
                                {"name": "RTF", "file": "t.rtf"}],
               "procedures": [{"name": "PRINT", "output": [TABLE]}]}
        folder = out_dir / f"paper{number}"
        if not ran(kelhost_run(kelhost, folder, job), problems, what):
            continue
        sizes = page_sizes(folder / "t.pdf")
        if not sizes or any(abs(w - size[0]) > 0.5 or abs(h - size[1]) > 0.5 for w, h in sizes):
            problems.append(f"{what}: the PDF's pages are {sizes}, not {size}")
        rtf = (folder / "t.rtf").read_text(encoding="latin-1")
        if setup not in rtf:
            found = re.search(r"(\\landscape)?\\paperw\d+\\paperh\d+", rtf)
            problems.append(f"{what}: the RTF's page setup is {found and found.group(0)!r}, not {setup!r}")
        # LibreOffice lays the document out on the paper the page setup gives.
        run(["soffice", f"-env:UserInstallation=file://{folder / 'office'}", "--headless",
             "--convert-to", "pdf", "--outdir", str(folder / "office"), str(folder / "t.rtf")])
        office = page_sizes(folder / "office" / "t.pdf")
        if not office or abs(office[0][0] - size[0]) > 1 or abs(office[0][1] - size[1]) > 1:
            problems.append(f"{what}: LibreOffice lays the RTF out on {office}, not {size}")
        if "Alfred" not in run(["pdftotext", str(folder / "office" / "t.pdf"), "-"]).stdout:
            problems.append(f"{what}: LibreOffice does not show the table")
        # The PostScript page through ghostscript: its ink, the date and page number line
        # included, within the box the file declares; a landscape page is printed turned on
        # the sheet, so that ghostscript's converter, turning pages by their text, turns it.
        ps = folder / "t.ps"
        ink, declared = bounding_box(ps)
        if not (declared[0] - 0.5 <= ink[0] and declared[1] - 0.5 <= ink[1] and
                ink[2] <= declared[2] + 0.5 and ink[3] <= declared[3] + 0.5):
            problems.append(f"{what}: the PostScript's ink {ink} lies outside its bounding box {declared}")
        paper = "a4" if "PAPERSIZE" in options else "letter"
        run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", f"-sPAPERSIZE={paper}",
             "-dAutoRotatePages=/PageByPage", "-sDEVICE=pdfwrite", f"-sOutputFile={folder / 'ps.pdf'}", str(ps)])
        shown = run(["pdfinfo", str(folder / "ps.pdf")]).stdout
        turned = re.search(r"Page rot:\s+(\d+)", shown)
        if (turned and int(turned.group(1)) in (90, 270)) != (size[0] > size[1]):
            problems.append(f"{what}: the PostScript page's turn is {turned and turned.group(1)}")
    fail(problems)


def pixels(pdf, page, resolution=50):
    """The rendered page as rows of (r, g, b), from ghostscript's PPM."""
    out = pdf.with_suffix(f".{page}.ppm")
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", f"-r{resolution}",
         f"-dFirstPage={page}", f"-dLastPage={page}", f"-sOutputFile={out}", str(pdf)])
    data = out.read_bytes()
    header = re.match(rb"P6\s+(?:#[^\n]*\n)*(\d+)\s+(\d+)\s+255\s", data)
    width, height = int(header.group(1)), int(header.group(2))
    body = data[header.end():]
    return [[tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def coloured(image):
    """The pixels whose components differ by more than a grey's."""
    return [p for row in image for p in row if max(p) - min(p) > 40]


def check_colour(kelhost, out_dir):
    """A colour printer paints the heading background and the graph's bars in their colours;
    COLORPRINTING false prints the same job in greys."""
    problems = []
    steel_blue = (70, 130, 180)
    graph = {"kind": "graph", "name": "GBAR", "label": "Bars", "width": 5, "height": 4,
             "colours": [[0, 0, 0], list(steel_blue)],
             "elements": [{"shape": "rectangle", "colour": 1, "fill": True, "points": [10, 10, 40, 80]},
                          {"shape": "rectangle", "colour": 1, "fill": True, "points": [50, 10, 80, 60]}]}
    style = {"templates": {"Styles.Tinted": {
        "Header": {"background": "#CC0000", "foreground": "#000000"},
        "SystemTitle": {"font_size": "12pt"}}}}
    for colour in (None, False):
        options = dict(OPTIONS)
        if colour is not None:
            options["COLORPRINTING"] = colour
        what = "the colour printer" if colour is None else "COLORPRINTING false"
        job = {"options": options, "styles": ["tinted.json"], "titles": ["Colours"],
               "destinations": [{"name": "PDF", "file": "c.pdf", "style": "Tinted"}],
               "procedures": [{"name": "PRINT", "output": [TABLE, graph]}]}
        folder = out_dir / ("colour" if colour is None else "grey")
        if not ran(kelhost_run(kelhost, folder, job, {"tinted.json": style}), problems, what):
            continue
        pdf = folder / "c.pdf"
        table_page, graph_page = coloured(pixels(pdf, 1)), coloured(pixels(pdf, 2))
        reds = [p for p in table_page if p[0] > 150 and p[1] < 60 and p[2] < 60]
        blues = [p for p in graph_page if all(abs(a - b) < 25 for a, b in zip(p, steel_blue))]
        if colour is None:
            if len(reds) < 50:
                problems.append(f"{what}: the heading background is not painted red ({len(reds)} red pixels)")
            if len(blues) < 200:
                problems.append(f"{what}: the graph's bars are not steel blue ({len(blues)} such pixels)")
        elif table_page or graph_page:
            problems.append(f"{what}: {len(table_page) + len(graph_page)} coloured pixels on a page in greys")
    fail(problems)


def check_links(kelhost, out_dir):
    """A data cell whose style gives a URL: its link annotation over the cell, in the link
    colour the style gives, on a colour and on a black and white printer; the cell's text
    still shows."""
    problems = []
    style = {"templates": {"Styles.Linked": {
        "Data": {"url": "http://example.org/cell", "linkcolor": "#008000"}}}}
    for colour in (True, False):
        what = "colour" if colour else "black and white"
        job = {"options": {**OPTIONS, "COLORPRINTING": colour}, "styles": ["linked.json"],
               "destinations": [{"name": "PDF", "file": "l.pdf", "style": "Linked"},
                                {"name": "PS", "file": "l.ps", "style": "Linked", "pdfmark": True}],
               "procedures": [{"name": "PRINT", "output": [TABLE]}]}
        folder = out_dir / f"links_{what.replace(' ', '_')}"
        if not ran(kelhost_run(kelhost, folder, job, {"linked.json": style}), problems, what):
            continue
        run(["ps2pdf", str(folder / "l.ps"), str(folder / "ps.pdf")])
        for pdf in (folder / "l.pdf", folder / "ps.pdf"):
            document = json.loads(run(["qpdf", "--json", str(pdf)]).stdout)
            links = [o["value"] for o in document["qpdf"][1].values()
                     if isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Link"]
            uris = [link.get("/A", {}).get("/URI", "") for link in links]
            # Two cells a row (Name and Height) in three rows.
            if len(links) != 6 or any(not u.endswith("http://example.org/cell") for u in uris):
                problems.append(f"{what}, {pdf.name}: links {uris}")
            for link in links:
                if [round(float(v), 2) for v in link.get("/C", [])] != [0, 0.5, 0]:
                    problems.append(f"{what}, {pdf.name}: a link's colour is {link.get('/C')}, not the style's green")
                    break
            text = run(["pdftotext", str(pdf), "-"]).stdout
            for cell in ("Alfred", "Alice", "Barbara", "69.0", "56.5", "65.3"):
                if cell not in text:
                    problems.append(f"{what}, {pdf.name}: the linked cell {cell!r} does not show")
    fail(problems)


def word_boxes(pdf, page):
    """The words of a page with their boxes: (text, x1, y1, x2, y2), y downwards."""
    shown = run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), str(pdf), "-"]).stdout
    return [(t, float(a), float(b), float(c), float(d)) for a, b, c, d, t in re.findall(
        r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', shown)]


def check_graph(kelhost, out_dir):
    """A graph on its printed page: its own title below the page's titles, none of their
    words overlapping, and its border, a line as wide as the graph (5 inches), drawn in the
    graph's first colour (black), as on its picture, though a steel-blue bar is drawn last
    before it."""
    problems = []
    graph = {"kind": "graph", "name": "GBAR", "label": "Bars", "width": 5, "height": 4, "border": True,
             "colours": [[0, 0, 0], [70, 130, 180]],
             "elements": [{"shape": "text", "part": "title", "points": [40, 92], "text": "Heights",
                           "height": 5, "font": "Arial"},
                          {"shape": "line", "colour": 0, "points": [10, 10, 90, 10]},
                          {"shape": "rectangle", "colour": 1, "fill": True, "points": [20, 10, 35, 60]}]}
    job = {"options": OPTIONS, "titles": ["The sample job", "Class measures"],
           "destinations": [{"name": "PDF", "file": "g.pdf"}],
           "procedures": [{"name": "GCHART", "output": [graph]}]}
    folder = out_dir / "graph"
    if ran(kelhost_run(kelhost, folder, job), problems, "the graph"):
        pdf = folder / "g.pdf"
        words = word_boxes(pdf, 1)
        own = [w for w in words if w[0] == "Heights"]
        titles = [w for w in words if w[0] in ("The", "sample", "job", "Class", "measures")]
        if len(own) != 1 or len(titles) != 5:
            problems.append(f"the page's words are {[w[0] for w in words]}")
        for w in own:
            for t in titles:
                if w[1] < t[3] and t[1] < w[3] and w[2] < t[4] and t[2] < w[4]:
                    problems.append(f"the graph's title {w} overlaps the page's {t}")
            if w[2] < max(t[4] for t in titles):
                problems.append(f"the graph's title stands at {w[2]:.1f}, above the page's titles")
        # The longest run of dark pixels along a row: the border's top or bottom edge (a
        # border in the bar's steel blue is not dark).
        image = pixels(pdf, 1)
        longest = 0
        for row in image:
            run_length = 0
            for p in row:
                run_length = run_length + 1 if max(p) < 100 else 0
                longest = max(longest, run_length)
        if longest < 5 * 50 - 5:
            problems.append(f"no border: the longest dark line is {longest} pixels, the graph 250")
    fail(problems)


def check_unopened(kelhost, out_dir):
    """A printed destination whose file lies in a directory that does not exist is not
    opened: kelhost ends with status 2, no page is said to be written, and no file is made."""
    problems = []
    for name in ("PDF", "PS", "PCL", "PRINTER", "RTF"):
        job = {"options": OPTIONS, "destinations": [{"name": name, "file": "missing/out.file"}],
               "procedures": [{"name": "PRINT", "output": [TABLE]}]}
        folder = out_dir / f"unopened_{name}"
        process = kelhost_run(kelhost, folder, job)
        log = process.stdout + process.stderr
        if process.returncode != 2:
            problems.append(f"{name}: kelhost ended with {process.returncode}, not 2:\n{log}")
        if re.search(r"pages? (was|were) written", log):
            problems.append(f"{name}: the log says pages were written:\n{log}")
        if "missing/out.file" not in log:
            problems.append(f"{name}: the log does not name the file:\n{log}")
        if (folder / "missing").exists():
            problems.append(f"{name}: the missing directory was made")
    fail(problems)


def main():
    kelhost, out_dir, case = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    {"paper": check_paper, "colour": check_colour, "links": check_links, "graph": check_graph,
     "unopened": check_unopened}[case](kelhost, out_dir)


if __name__ == "__main__":
    main()
