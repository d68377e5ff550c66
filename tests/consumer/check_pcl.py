"""The PCL that kelhost's PCL destination writes, read back by the tests' PCL decoder
(tests/drivers/pcl/pcl_decode.py): the job's structure, every text on its page, and the page
rasters, which must not depend on the compression or on the page being cut into bands.
Text beyond the printer's symbol set (case scripts): every title, footnote, header and cell of a
job of symbols, Greek, Cyrillic, combining marks, CJK and Arabic reads back in its cell (between its
column's rules, on its row), a printer font's characters as its text and every soft-font
character as the character whose glyph its bitmap is (pcl_glyphs.py), in the order printed
(a right-to-left text's letters turned around); the right-justified cells printed in soft
fonts end together; every soft-font character is downloaded once; no character is noted "?".
Characters whose glyphs would be larger than a PCL character can be (case large) are left out
with a warning, the file staying small; a large title that fits prints.
Usage: check_pcl.py KELHOST OUT_DIR CASE [JOB] [GLYPH_BITMAPS]; CASE is sample (with the sample
job), long, scripts (with the job and the glyph_bitmaps program) or large (with the
glyph_bitmaps program)."""
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import unicodedata
import zlib

from kelrun import pages_noted, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import DecodeError, Job, Placed  # noqa: E402
from pcl_glyphs import GlyphReader  # noqa: E402
from check_postscript import shown_cells  # noqa: E402

UEL = b"\x1b%-12345X"
RESET = b"\x1bE"
# The PJL lines, then the printer reset that starts the PCL job from the printer's defaults.
HEADER = UEL + b"@PJL SET RESOLUTION=300\r\n@PJL ENTER LANGUAGE=PCL\r\n" + RESET
COMPRESSIONS = ["Unencoded", "Run Length", "Packbits", "Delta Row"]
COLOUR = {"Language Revision": "c", "Color Depth": 8, "Color Space": "RGB"}


def fail(problems):
    if problems:
        sys.exit("\n".join(problems[:40]))


def decode(path, problems, recognise=None):
    data = path.read_bytes()
    if not data.startswith(HEADER):
        problems.append(f"{path.name} starts with {data[:60]!r}, not the universal exit, the PJL lines and the printer reset")
    if not data.endswith(RESET + UEL):
        problems.append(f"{path.name} ends with {data[-20:]!r}, not the printer reset and the universal exit")
    try:
        return Job(data, recognise)
    except DecodeError as e:
        problems.append(f"{path.name}: the decoder refuses it: {e}")
        return None


def page_texts(job):
    return [" ".join(" ".join(t[2].split()) for t in page.texts) for page in job.pages]


def check_sample(kelhost, out_dir, job_path):
    """The sample job: every text a reader should find, and as many pages as the PostScript
    destination of the same run prints."""
    job = json.loads(pathlib.Path(job_path).read_text())
    log = run_kelhost(kelhost, out_dir, job_path)
    spec = next(d for d in job["destinations"] if d["name"] == "PCL")
    problems = []
    decoded = decode(out_dir / spec["file"], problems)
    fail(problems)
    flat = " ".join(page_texts(decoded))
    expected = list(job.get("titles", [])) + list(job.get("footnotes", []))

    def objects(outputs):
        for o in outputs:
            if o["kind"] == "by_group":
                expected.append(o["byline"])
                yield from objects(o.get("output", []))
            else:
                yield o

    for procedure in job["procedures"]:
        for o in objects(procedure.get("output", [])):
            expected += o.get("titles", []) + o.get("footnotes", [])
            if o["kind"] == "table":
                expected += shown_cells(o)
            elif o["kind"] == "listing":
                expected += [line["text"] for line in o.get("lines", []) if line.get("text", "").strip()]
    for t in expected:
        if " ".join(t.split()) not in flat:
            problems.append(f"not found on any page: {t!r}")
    ps = next((d for d in job["destinations"] if d["name"] == "PS"), None)
    if ps:
        declared = re.findall(rb"%%Pages: (\d+)", (out_dir / ps["file"]).read_bytes())
        if not declared or int(declared[-1]) != len(decoded.pages):
            problems.append(f"{len(decoded.pages)} PCL pages, the PostScript of the same run has {declared}")
    if pages_noted(log, "PCL") != len(decoded.pages):
        problems.append(f"the closing note gives {pages_noted(log, 'PCL')!r} pages of {len(decoded.pages)}")
    # Rules are solid lines, as the PostScript and PDF pages draw them: a shading pattern
    # would break a line a sixteenth of an inch thin into dots (positions are 1/300 inch).
    for number, page in enumerate(decoded.pages, 1):
        for x, y, width, height, pattern, value in page.rectangles:
            if min(width, height) < 300 / 16 and pattern != 0:
                problems.append(f"page {number}: the rule at {x, y} is drawn with pattern {pattern}, {value}")
                break
    # Lines of 10-point type stand at least 10 points apart, as on the PostScript page.
    rows = {t[2]: t[1] for t in decoded.pages[0].texts if t[2] in ("Alfred", "Alice")}
    if len(rows) == 2 and rows["Alice"] - rows["Alfred"] < 10 * 300 / 72:
        problems.append(f"the table's rows are {rows['Alice'] - rows['Alfred']} units apart, less than 10 points")
    fail(problems)


def write_png(path, width, height, pixel):
    """A PNG of 8-bit RGB pixels, written with the standard library."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def long_job(work, advanced):
    """A long table with titles and footnotes, a graph, and a picture before each page's first
    title (the PREIMAGE of a style of the job's own)."""
    picture = work / "picture.png"
    write_png(picture, 40, 20, lambda x, y: (200, 0, 0) if x >= 30 else
              (0, 0, 0) if (x // 5 + y // 5) % 2 == 0 else (255, 255, 255))
    style = work / "pictured.json"
    style.write_text(json.dumps({"templates": {"Styles.Pictured": {
        "SystemTitle": {"preimage": str(picture), "font_size": "14pt"}}}}))
    return {
        "options": {"GENERIC": True},
        "styles": [str(style)],
        "registry": {"CORE\\PRINTING\\PRINTERS\\PCL5\\ADVANCED": advanced},
        "titles": ["Long table title"],
        "footnotes": ["Long table footnote"],
        "destinations": [{"name": "PCL", "file": "long.pcl", "style": "Pictured"}],
        "procedures": [{
            "name": "PRINT",
            "output": [
                {"kind": "table", "name": "Long", "titles": ["Rows in their order"],
                 "footnotes": ["Every row once"],
                 "columns": [{"header": "Stub"}, {"header": "Head01"}, {"header": "Head02"}],
                 "rows": [[f"Row{r:03d}", f"c{r:03d}x01", f"c{r:03d}x02"] for r in range(240)]},
                {"kind": "graph", "name": "GBARS", "width": 5, "height": 4, "border": True,
                 "colours": [[0, 0, 0], [70, 110, 180]],
                 "elements": [{"shape": "text", "part": "title", "points": [35, 92], "text": "Bars", "height": 5},
                              {"shape": "rectangle", "colour": 1, "fill": True, "points": [20, 10, 35, 69]},
                              {"shape": "line", "colour": 0, "points": [10, 10, 90, 10]},
                              {"shape": "line", "colour": 0, "points": [10, 10, 80, 80]}]},
            ],
        }],
    }


def run_long(kelhost, work, name, advanced, largest=None):
    out = work / name
    job_path = work / f"{name}.json"
    work.mkdir(parents=True, exist_ok=True)
    job_path.write_text(json.dumps(long_job(work, advanced)))
    env = dict(os.environ)
    env.pop("KEL_LARGEST_FREE", None)
    if largest:
        env["KEL_LARGEST_FREE"] = str(largest)
    out.mkdir(parents=True, exist_ok=True)
    run = subprocess.run([kelhost, str(job_path), "-o", str(out)], capture_output=True, text=True, env=env)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}) on {name}:\n{run.stdout}{run.stderr}")
    return out / "long.pcl"


def pages_of(job):
    return [(page.texts, page.raster_rows(as_bytes=True), page.rectangles) for page in job.pages]


def check_long(kelhost, out_dir):
    problems = []
    for printer, extra in (("monochrome", {}), ("colour", COLOUR)):
        reference = None
        runs = [(c, {**extra, "Compression": c}, None) for c in COMPRESSIONS]
        runs.append(("Run Length in bands", {**extra, "Compression": "Run Length"}, 200000))
        for label, advanced, largest in runs:
            name = f"{printer}-{label}".replace(" ", "_")
            path = run_long(kelhost, out_dir, name, advanced, largest)
            if largest and path.read_bytes() == (out_dir / f"{printer}-Run_Length" / "long.pcl").read_bytes():
                problems.append(f"{name}: the same bytes as in one band: the pages were not cut into bands")
            job = decode(path, problems)
            if job is None:
                continue
            pages = pages_of(job)
            if reference is None:
                reference = (name, pages)
                check_long_texts(job, problems)
                if not any(rows for _, rows, _ in pages):
                    problems.append(f"{name}: no page holds raster ink (graph, picture)")
            elif pages != reference[1]:
                differ = next(i for i, (a, b) in enumerate(zip(pages, reference[1])) if a != b) \
                    if len(pages) == len(reference[1]) else "count"
                problems.append(f"{name} decodes to other pages than {reference[0]} (page {differ})")
        if printer == "colour" and reference:
            values = {v for _, rows, _ in reference[1] for _, _, pixels in rows for v in pixels}
            if len(values) < 3:
                problems.append(f"the colour pages hold the pixel values {sorted(values)}: no colours")
    fail(problems)


def check_long_texts(job, problems):
    texts = page_texts(job)
    if len(texts) < 3:
        problems.append(f"the long table and its graph on {len(texts)} pages")
    seen = []
    for i, page in enumerate(texts):
        for wanted in ("Long table title", "Long table footnote"):
            if wanted not in page:
                problems.append(f"page {i + 1} lacks {wanted!r}")
        seen += re.findall(r"Row\d{3}", page)
        cells = re.findall(r"Row(\d{3}) c(\d{3})x01 c(\d{3})x02", page)
        if any(len(set(c)) != 1 for c in cells):
            problems.append(f"page {i + 1}: a row's cells stand apart")
    if seen != [f"Row{r:03d}" for r in range(240)]:
        problems.append(f"rows out of order or missing: {len(seen)} seen")
    if not any("Bars" in page for page in texts):
        problems.append("the graph's title is on no page")


RTL = re.compile("[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]")
LTR = re.compile(r"[A-Za-z\u00c0-\u058f\u0900-\u1fff\u3000-\u9fff\uac00-\ud7af]")


def visual(text):
    """A text's characters left to right as printed, without blanks: a right-to-left text
    turned around, a right-to-left word in a left-to-right text turned around in its place."""
    text = unicodedata.normalize("NFC", text)
    if RTL.search(text) and not LTR.search(text):
        return "".join(text[::-1].split())
    return "".join(w[::-1] if RTL.search(w) else w for w in text.split())


def reads(items, text, rtl):
    """Whether the printed items (in their order) read as the text: a printer font's text as
    its characters, a soft-font character as one of the texts its bitmap shows."""
    at = 0
    for item in items:
        if isinstance(item, Placed):
            options = [t[::-1] if rtl else t for t in item.shows]
            match = next((t for t in options if text.startswith(t, at)), None)
            if match is None:
                return False
            at += len(match)
        else:
            printed = "".join(item[2].split())
            if not text.startswith(printed, at):
                return False
            at += len(printed)
    return at == len(text)


def line_items(page, y, left=-1, right=1 << 30, reach=30):
    """What was printed on the line of baseline y (marks may stand above it) between left and
    right, in the order printed."""
    out = []
    for item in page.printed:
        x, iy = (item.x, item.y) if isinstance(item, Placed) else item[:2]
        if abs(iy - y) <= reach and left <= x < right and (isinstance(item, Placed) or item[2].strip()):
            out.append(item)
    return out


def run_scripts(kelhost, out_dir, job, tool, problems, unshown=""):
    """Runs a job through PCL alone and decodes it, its soft-font characters told by the
    glyphs of the job's characters; checks what holds for any such job: only the characters
    no face has (unshown) noted as printed "?", every soft-font character a glyph of one,
    each downloaded once a document."""
    job["destinations"] = [{"name": "PCL", "file": "scripts.pcl"}]
    # kelhost's run empties the output folder: the job stands beside it.
    out_dir.parent.mkdir(parents=True, exist_ok=True)
    local = out_dir.parent / f"{out_dir.name}.json"
    local.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    log = run_kelhost(kelhost, out_dir, local)
    notes = re.findall(r"NOTE: Neither the printer's fonts nor any face on this machine that the printer can draw "
                       r"from holds these characters, printed as \"\?\" \((\d+) in all\)[^:]*: (.*)\.$", log, re.M)
    named = ", ".join(f"U+{ord(c):04X} {unicodedata.name(c, f'<unassigned-{ord(c):04X}>')}" for c in unshown)
    if [listed for _, listed in notes] != ([named] if unshown else []):
        problems.append(f"the notes of characters printed as \"?\" are {notes}, not of {unshown!r}:\n{log}")
    table = job["procedures"][0]["output"][0]
    texts = job.get("titles", []) + job.get("footnotes", []) + table.get("titles", []) + \
        [c["header"] for c in table["columns"]] + [str(v) for row in table["rows"] for v in row]
    decoded = decode(out_dir / "scripts.pcl", problems, GlyphReader(tool, texts))
    fail(problems)
    decoded.noted = sum(int(count) for count, _ in notes)
    glyphs = [g for page in decoded.pages for g in page.glyphs]
    if not glyphs:
        problems.append("no character printed in a soft font")
    unknown = [(g.font, g.code) for g in glyphs if not g.shows]
    if unknown:
        problems.append(f"soft-font characters that are no glyph of the job's characters: {unknown[:10]}")
    downloads = [c for c in decoded.commands if c.name == "(sW"]
    if len(downloads) != len({(g.font, g.code) for g in glyphs}):
        problems.append(f"{len(downloads)} characters downloaded for {len({(g.font, g.code) for g in glyphs})} "
                        "printed")
    return decoded


def check_many_glyphs(kelhost, out_dir, tool, problems):
    """260 distinct CJK characters in 26 rows, printed four times over pages: more than one
    soft font of a size, each character downloaded once, every row read back on its line.
    A character no face has (U+0378, unassigned) stays a "?" in the printer's font, noted and
    named once."""
    characters = [chr(0x4E00 + 7 * i) for i in range(260)]
    rows = [[f"R{r:03d}", "".join(characters[10 * (r % 26):10 * (r % 26) + 10])] for r in range(104)]
    job = {"options": {"GENERIC": True}, "titles": ["Unshown \u0378 and \u4e00 shown"],
           "procedures": [{"name": "PRINT", "output": [
               {"kind": "table", "name": "Many", "columns": [{"header": "Row"}, {"header": "Text"}], "rows": rows}]}]}
    decoded = run_scripts(kelhost, out_dir, job, tool, problems, unshown="\u0378")
    if decoded.noted != len(decoded.pages):
        problems.append(f"{decoded.noted} characters noted as \"?\" for the title's one on {len(decoded.pages)} pages")
    for number, page in enumerate(decoded.pages, 1):
        title = [item for item in page.printed if not isinstance(item, Placed) and item[2].startswith("Unshown")]
        if not title or not reads(line_items(page, title[0][1]), visual("Unshown ? and \u4e00 shown"), False):
            problems.append(f"page {number}: the title does not read 'Unshown ? and \u4e00 shown'")
    if len(decoded.pages) < 2:
        problems.append(f"the 104 rows on {len(decoded.pages)} page")
    heights = {}
    for c in decoded.commands:
        if c.name == ")sW":
            heights.setdefault(int.from_bytes(c.data[18:20], "big"), []).append(c)
    if not any(len(fonts) >= 2 for fonts in heights.values()):
        problems.append(f"260 characters of one size in one soft font: {[len(f) for f in heights.values()]}")
    seen = 0
    for page in decoded.pages:
        for item in page.printed:
            if isinstance(item, Placed) or not re.fullmatch(r"R\d{3}", item[2]):
                continue
            seen += 1
            text = rows[int(item[2][1:])][1]
            if not reads([i for i in line_items(page, item[1]) if i is not item], text, False):
                problems.append(f"row {item[2]} does not read {text!r}")
    if seen != len(rows):
        problems.append(f"{seen} rows of {len(rows)} found")


def check_scripts(kelhost, out_dir, job_path, tool):
    problems = []
    check_many_glyphs(kelhost, out_dir.parent / f"{out_dir.name}_many", tool, problems)
    job = json.loads(pathlib.Path(job_path).read_text(encoding="utf-8"))
    decoded = run_scripts(kelhost, out_dir, job, tool, problems)
    table = job["procedures"][0]["output"][0]
    if len(decoded.pages) != 1:
        problems.append(f"{len(decoded.pages)} pages")
    page = decoded.pages[0]

    def text_start(wanted):
        return [item for item in page.printed if not isinstance(item, Placed) and item[2].startswith(wanted)]

    # The titles and footnotes: a line each, read whole.
    for line in job.get("titles", []) + table.get("titles", []) + job.get("footnotes", []):
        first = line.split()[0]
        candidates = text_start(first) if first.isascii() else [g for g in page.printed if isinstance(g, Placed)]
        if not any(reads(line_items(page, (c.y if isinstance(c, Placed) else c[1])), visual(line), False)
                   for c in candidates):
            problems.append(f"the line {line!r} does not read back whole")
    # The head and the cells: each row found by its first cell, each cell between its
    # column's rules; numbers as their format shows them.
    columns = table["columns"]

    def shown(column, value):
        if not isinstance(value, (int, float)):
            return value
        decimals = column.get("format", "").partition(".")[2]
        return f"{value:.{int(decimals or 0)}f}" if column.get("format") else str(value)

    right = [i for i, c in enumerate(columns) if c.get("justify") == "R"]
    ends = {i: [] for i in right}
    for head, row in [(True, [c["header"] for c in columns])] + [(False, r) for r in table["rows"]]:
        label = [item for item in page.printed if not isinstance(item, Placed) and item[2].strip() == str(row[0])]
        if len(label) != 1:
            problems.append(f"the row {row[0]!r} is printed {len(label)} times")
            continue
        y = label[0][1]
        rules = sorted({x for x, ry, w, h, _, _ in page.rectangles if w <= 4 and h >= 20 and ry <= y <= ry + h})
        if len(rules) != len(row) + 1:
            problems.append(f"row {row[0]!r}: {len(rules)} column rules for {len(row)} cells")
            continue
        for i, value in enumerate(row):
            text = shown(columns[i], value)
            rtl = bool(RTL.search(text)) and not LTR.search(text)
            items = line_items(page, y, rules[i], rules[i + 1])
            if not reads(items, visual(text), rtl):
                got = [i[2] if not isinstance(i, Placed) else sorted(i.shows) for i in items]
                problems.append(f"row {row[0]!r}, column {i + 1}: {text!r} reads as {got}")
            elif not head and i in ends and items and isinstance(items[-1], Placed):
                ends[i].append((max(g.x + g.advance for g in items if isinstance(g, Placed)), text))
    # A right-justified column's cells that end in soft-font characters end together (the
    # printer font's advances are the printer's business: those cells are not compared).
    if sum(len(cells) for cells in ends.values()) < 3:
        problems.append(f"right-justified cells ending in soft-font characters: {ends}")
    for i, cells in ends.items():
        if cells and max(e for e, _ in cells) - min(e for e, _ in cells) > 2:
            problems.append(f"column {i + 1}: right-justified cells end at {cells}")
    fail(problems)


def check_large(kelhost, out_dir, tool):
    """A title of two CJK characters at sizes around what a PCL printer's character can be.
    At 8000 points a glyph is past 30,000 dots (a bitmap character holds at most 16,384 each
    way), at 1000 points past the letter page's 3,300 dots at 300 dots an inch: its characters
    are left out, a warning counts them and the file stays in proportion to its small job (no
    character downloaded, under 100 KB). At 200 points each glyph is downloaded once and read
    back as its character, without a warning."""
    problems = []
    title = "\u6771\u4eac"
    for size, printed in ((8000, False), (1000, False), (200, True)):
        work = out_dir / f"size{size}"
        work.mkdir(parents=True, exist_ok=True)
        style = work / "large.json"
        style.write_text(json.dumps({"templates": {"Styles.Large": {"SystemTitle": {"font_size": f"{size}pt"}}}}))
        job_path = work / "large_job.json"
        job_path.write_text(json.dumps({
            "options": {"GENERIC": True}, "styles": [str(style)], "titles": [title],
            "destinations": [{"name": "PCL", "file": "large.pcl", "style": "Large"}],
            "procedures": [{"name": "PRINT", "output": [
                {"kind": "table", "name": "T", "columns": [{"header": "A"}], "rows": [["x"]]}]}]}, ensure_ascii=False),
            encoding="utf-8")
        log = run_kelhost(kelhost, work / "out", job_path)
        pcl = work / "out" / "large.pcl"
        decoded = decode(pcl, problems, GlyphReader(tool, [title]))
        if decoded is None:
            continue
        warned = re.findall(r"WARNING: (\d+) characters were left out: their glyphs would be larger than a PCL "
                            r"character can be \(16384 dots each way\) or than the page\.", log)
        downloads = [c for c in decoded.commands if c.name == "*cE"]  # a character's code, then its blocks
        shown = "".join(sorted(c for page in decoded.pages for g in page.glyphs for c in (g.shows or ())))
        if printed:
            if warned or len(downloads) != 2 or shown != "".join(sorted(title)):
                problems.append(f"{size} pt: {len(downloads)} characters downloaded, read as {shown!r}, "
                                f"warnings {warned}:\n{log}")
        else:
            if len(warned) != 1 or int(warned[0]) < 1:
                problems.append(f"{size} pt: no warning counts the characters left out:\n{log}")
            if downloads or pcl.stat().st_size > 100_000:
                problems.append(f"{size} pt: {len(downloads)} characters downloaded, a file of {pcl.stat().st_size} "
                                "bytes")
    fail(problems)


def main():
    kelhost, out_dir, case = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    if case == "long":
        out_dir.mkdir(parents=True, exist_ok=True)
        check_long(kelhost, out_dir)
    elif case == "scripts":
        check_scripts(kelhost, out_dir, sys.argv[4], sys.argv[5])
    elif case == "large":
        check_large(kelhost, out_dir, sys.argv[4])
    else:
        check_sample(kelhost, out_dir, sys.argv[4])


if __name__ == "__main__":
    main()
