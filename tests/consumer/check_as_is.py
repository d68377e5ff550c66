"""A style that lays the table's cells out as is (`asis`) keeps their leading blanks, so an
indented stub row reads indented in every destination: the job of data/as_is_job.json through
PDF (pdftotext -bbox), RTF (LibreOffice's PDF export, read the same way), HTMLSET (Python's
HTML parser) and CSV (Python's csv module). The same job with the default style, whose cells
lose their leading blanks, must read flush, so the check can tell the two apart.

argv: kelhost, output directory, job file."""
import csv
import html.parser
import json
import pathlib
import shutil
import subprocess
import sys

import kelrun

kelhost, out = sys.argv[1], pathlib.Path(sys.argv[2]).resolve()
job_path = pathlib.Path(sys.argv[3]).resolve()
shutil.rmtree(out, ignore_errors=True)
out.mkdir(parents=True)
job = json.loads(job_path.read_text())
rows = job["procedures"][0]["output"][0]["rows"]
labels = [row[0] for row in rows]
indented = [label for label in labels if label.startswith(" ")]
problems = []


class Cells(html.parser.HTMLParser):
    """The texts of a page's table cells, entities read."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cells, self.open = [], None

    def handle_starttag(self, tag, attrs):
        if tag in ("td", "th"):
            self.open = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.open is not None:
            self.cells.append(self.open)
            self.open = None

    def handle_data(self, data):
        if self.open is not None:
            self.open += data


def stub_lefts(pdf, name):
    """The left edge of each stub label's first word, by label; each label and each count
    must read back whole on one line (kept blanks may not push a cell's text onto two)."""
    words = [w for page in kelrun.page_word_boxes(pdf) for w in page]
    lefts = {}
    for label in labels:
        first, last = label.split()[0], label.split()[-1]
        found = [(left, top) for text, left, top, _, _ in words if text == first]
        if not found:
            problems.append(f"{name} does not read back {label.strip()!r}")
            continue
        left, top = found[0]
        if not any(text == last and abs(t - top) < 1 and l >= left
                   for text, l, t, _, _ in words):
            problems.append(f"{name}: {label.strip()!r} does not read back on one line")
        lefts[label] = left
    texts = [text for text, _, _, _, _ in words]
    for count in [row[1] for row in rows if row[1] is not None]:
        if str(count) not in texts:
            problems.append(f"{name} does not read back the count {count} whole")
    return lefts


def check_paged(name, pdf, kept):
    lefts = stub_lefts(pdf, name)
    flush = lefts.get(labels[0])
    for label in indented:
        if label not in lefts or flush is None:
            continue
        step = lefts[label] - flush
        # Four blanks of a 10-point face are several points; a flush label starts where the
        # unindented one does.
        if kept and step < 4:
            problems.append(f"{name}: {label.strip()!r} starts {step:.1f} pt right of "
                            f"{labels[0]!r}, not indented")
        if not kept and abs(step) > 0.5:
            problems.append(f"{name} without asis: {label.strip()!r} is indented by {step:.1f} pt")


def check_run(style, kept):
    run_dir = out / style
    run_dir.mkdir()
    run_job = dict(job)
    run_job["styles"] = [str(job_path.parent / name) for name in job["styles"]]
    run_job["destinations"] = [dict(d, style=style) for d in job["destinations"]]
    (run_dir / "job.json").write_text(json.dumps(run_job))
    kelrun.run_kelhost(kelhost, run_dir / "out", run_dir / "job.json")
    written = run_dir / "out"

    check_paged(f"PDF ({style})", written / "table.pdf", kept)

    profile = (run_dir / "profile").resolve().as_uri()
    converted = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                                "--convert-to", "pdf", "--outdir", str(run_dir / "rtf"),
                                str(written / "table.rtf")],
                               capture_output=True, text=True, timeout=600)
    rtf_pdf = run_dir / "rtf" / "table.pdf"
    if converted.returncode != 0 or not rtf_pdf.exists():
        problems.append(f"LibreOffice did not read table.rtf:\n{converted.stdout}{converted.stderr}")
    else:
        check_paged(f"RTF through LibreOffice ({style})", rtf_pdf, kept)

    page = Cells()
    page.feed((written / "table.html").read_text(encoding="utf-8", errors="replace"))
    cells = [text.replace("\xa0", " ").strip("\r\n") for text in page.cells]
    for label in labels:
        wanted = label if kept else label.strip()
        if wanted not in cells:
            problems.append(f"HTMLSET ({style}) has no cell {wanted!r} among {cells}")

    with open(written / "table.csv", newline="", encoding="utf-8") as f:
        fields = [field for record in csv.reader(f) for field in record]
    for label in labels:
        wanted = label if kept else label.strip()
        if wanted not in fields:
            problems.append(f"CSV ({style}) has no field {wanted!r} among {fields}")


check_run("Styles.Stub", True)
check_run("Styles.Default", False)
if problems:
    sys.exit("\n".join(problems))
print(f"{len(indented)} indented stub rows read back indented through PDF, RTF, HTMLSET and "
      "CSV with asis, and flush without it")
