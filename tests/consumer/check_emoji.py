"""The emoji job (tests/e2e/jobs/emoji.json: an emoji only a colour face of bitmaps has, a
joiner sequence, a heart with its emoji selector, an emoji an outline face has, zero width
spaces, joiners and direction marks) through PDF, PS and PCL, read back as readers do:
- kelhost ends well, each file is written and its note names the three emoji no face with
  outlines has (U+1F48A PILL, U+1F469 WOMAN, U+1F52C MICROSCOPE), and nothing invisible;
- PDF: pdffonts lists no colour face; poppler draws every page (pdftoppm) and MuPDF (python3's
  fitz) too, neither saying a font cannot be loaded; pdftotext and MuPDF read every cell as
  printed: "?" for each of the three emoji, the heart and the smile themselves, nothing for an
  invisible character;
- PS: ghostscript prints it without an error, and ps2pdf then pdftotext read the same cells;
- PCL: the tests' decoder reads the same cells, the heart and the smile as soft-font glyphs.
The pages are rendered to PNG beside their files to be looked at.
Usage: check_emoji.py KELHOST OUT_DIR JOB GLYPH_BITMAPS"""
import json
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from check_pcl import line_items, reads, run_scripts, visual  # noqa: E402
from kelrun import pages_noted, run_kelhost  # noqa: E402
from pcl_decode import Placed  # noqa: E402

GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"]
# Characters that show nothing: a reader may give them back (a glyph's text holds them) or not.
INVISIBLE = dict.fromkeys(map(ord, "\u200b\u200c\u200d\u200e\u200f\u2060\ufe0e\ufe0f\ufeff"))
UNSHOWN = "\U0001F48A\U0001F469\U0001F52C"
NOTE = re.compile(r"NOTE: Neither the printer's fonts nor any face on this machine that the printer can draw from "
                  r"holds these characters, printed as \"\?\" \((\d+) in all\): (.*)\.$", re.M)
# Each cell as printed: the emoji only a colour face has as "?", the others themselves.
PRINTED = {"Pill": "pill ?", "Scientist": "?? lab", "Heart": "\u2764 love", "Smile": "\U0001F600 ok",
           "Joined": "ab cd", "Marks": "left"}
MUPDF = r"""
import json, sys, fitz
fitz.TOOLS.reset_mupdf_warnings()
document = fitz.open(sys.argv[1])
lines = []
for page in document:
    # The words on each line, left to right: a line is the words whose middles lie within 2 pt.
    words = sorted(page.get_text("words"), key=lambda w: ((w[1] + w[3]) / 2, w[0]))
    for w in words:
        middle = (w[1] + w[3]) / 2
        if lines and abs(lines[-1][0] - middle) <= 2:
            lines[-1][1].append(w)
        else:
            lines.append((middle, [w]))
    page.get_pixmap(dpi=100).save(sys.argv[2])  # draws every glyph: a font MuPDF cannot load warns
text = "\n".join(" ".join(w[4] for w in sorted(line, key=lambda w: w[0])) for _, line in lines)
print(json.dumps({"text": text, "warnings": fitz.TOOLS.mupdf_warnings()}))
"""


def bare(text):
    return "".join(text.translate(INVISIBLE).split())


def rows_read(text, problems, reader):
    """Each row of the table, found by its first cell on a line of the text, read as printed."""
    lines = [bare(line) for line in text.splitlines()]
    for label, printed in PRINTED.items():
        found = [line[len(label):] for line in lines if line.startswith(label)]
        if found != [bare(printed)]:
            problems.append(f"{reader}: the row {label!r} reads {found}, not {printed!r}")


def mupdf_interpreter():
    """A Python that has MuPDF's binding (Debian's python3-fitz is the system Python's)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", "import fitz"], capture_output=True).returncode == 0:
            return candidate
    sys.exit("no Python here imports fitz (python3-fitz)")


def check_pdf(pdf, problems):
    fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
    if "Emoji" in fonts:
        problems.append(f"PDF: a colour face is embedded:\n{fonts}")
    drawn = subprocess.run(["pdftoppm", "-r", "100", "-png", str(pdf), str(pdf.with_suffix(""))],
                           capture_output=True, text=True)
    if drawn.returncode != 0 or drawn.stderr:
        problems.append(f"PDF: poppler draws it with complaints ({drawn.returncode}):\n{drawn.stderr}"[:2000])
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", "-layout", str(pdf), "-"], capture_output=True, text=True,
                          check=True).stdout
    rows_read(text, problems, "PDF (pdftotext)")
    run = subprocess.run([mupdf_interpreter(), "-c", MUPDF, str(pdf), str(pdf.with_name(pdf.stem + "-mupdf.png"))],
                         capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"PDF: MuPDF fails ({run.returncode}):\n{run.stdout}{run.stderr}"[:2000])
        return
    read = json.loads(run.stdout)
    if read["warnings"]:
        problems.append(f"PDF: MuPDF warns: {read['warnings']}")
    rows_read(read["text"], problems, "PDF (MuPDF)")


def check_ps(ps, problems):
    printed = subprocess.run(GS + ["-sDEVICE=nullpage", str(ps)], capture_output=True, text=True)
    if printed.returncode != 0 or "Error" in printed.stdout + printed.stderr:
        problems.append(f"PS: ghostscript fails ({printed.returncode}):\n{printed.stdout}{printed.stderr}"[:2000])
    pdf = ps.with_name(ps.stem + "-ps.pdf")
    subprocess.run(["ps2pdf", str(ps), str(pdf)], check=True)
    subprocess.run(["pdftoppm", "-r", "100", "-png", str(pdf), str(pdf.with_suffix(""))], check=True)
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", "-layout", str(pdf), "-"], capture_output=True, text=True,
                          check=True).stdout
    rows_read(text, problems, "PS (ps2pdf, pdftotext)")


def check_pcl(kelhost, out_dir, job, tool, problems):
    decoded = run_scripts(kelhost, out_dir, job, tool, problems, unshown=UNSHOWN)
    page = decoded.pages[0]
    for label, printed in PRINTED.items():
        rows = [item for item in page.printed if not isinstance(item, Placed) and item[2].strip() == label]
        if len(rows) != 1:
            problems.append(f"PCL: the row {label!r} is printed {len(rows)} times")
            continue
        items = [i for i in line_items(page, rows[0][1]) if i is not rows[0]]
        if not reads(items, visual(printed), False):
            got = [i[2] if not isinstance(i, Placed) else sorted(i.shows) for i in items]
            problems.append(f"PCL: the row {label!r} reads {got}, not {printed!r}")
    shown = {t for g in page.glyphs for t in g.shows}
    if not {"\u2764", "\U0001F600"} <= shown:
        problems.append(f"PCL: the soft-font glyphs show {sorted(shown)}, not the heart and the smile")


def main():
    kelhost, out_dir, job_path, tool = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3], sys.argv[4]
    problems = []
    log = run_kelhost(kelhost, out_dir, job_path)
    names = "U+1F48A PILL, U+1F469 WOMAN, U+1F52C MICROSCOPE"
    notes = NOTE.findall(log)
    if notes != [("3", names)] * 3:
        problems.append(f"the notes of characters printed as \"?\" are {notes}, not three of {names}:\n{log}")
    for label in ("PDF", "PS", "PCL"):
        if pages_noted(log, label) != 1:
            problems.append(f"{label}: {pages_noted(log, label)}")
    check_pdf(out_dir / "emoji.pdf", problems)
    check_ps(out_dir / "emoji.ps", problems)
    check_pcl(kelhost, out_dir.parent / f"{out_dir.name}_pcl", json.loads(pathlib.Path(job_path).read_text("utf-8")),
              tool, problems)
    if problems:
        sys.exit("\n".join(problems[:40]))


if __name__ == "__main__":
    main()
