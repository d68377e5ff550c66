"""The PCL that kelhost's PCL destination writes, read back by the tests' PCL decoder
(tests/drivers/pcl/pcl_decode.py): the job's structure, every text on its page, and the page
rasters, which must not depend on the compression or on the page being cut into bands.
Usage: check_pcl.py KELHOST OUT_DIR CASE [JOB]; CASE is sample (with the sample job) or long."""
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import zlib

from kelrun import pages_noted, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import DecodeError, Job  # noqa: E402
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


def decode(path, problems):
    data = path.read_bytes()
    if not data.startswith(HEADER):
        problems.append(f"{path.name} starts with {data[:60]!r}, not the universal exit, the PJL lines and the printer reset")
    if not data.endswith(RESET + UEL):
        problems.append(f"{path.name} ends with {data[-20:]!r}, not the printer reset and the universal exit")
    try:
        return Job(data)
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


def main():
    kelhost, out_dir, case = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    if case == "long":
        out_dir.mkdir(parents=True, exist_ok=True)
        check_long(kelhost, out_dir)
    else:
        check_sample(kelhost, out_dir, sys.argv[4])


if __name__ == "__main__":
    main()
