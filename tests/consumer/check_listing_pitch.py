"""A line-printer listing keeps the pitch of its font on every line, and a character that the
printer's fonts lack (drawn in a face of the system's) fits in its line: a line holding such
characters stands as far below the line before it as any other, and its characters are shown
no higher and no lower than the line's own letters reach. Read back from PDF (pdftotext), PS
(through ps2pdf) and PCL (through the tests' PCL decoder), line by line.

argv: kelhost, output directory."""
import json
import pathlib
import subprocess
import sys
from collections import Counter

from kelrun import page_word_boxes, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

# Lines whose texts reach beyond the code page, among plain ones; some next to each other, so
# that two faces' lines meet. Arabic reads back in the order drawn.
BEYOND = {3: "日本語の行", 6: "Россия текст", 9: "漢字 かな", 10: "सिरदर्द और मतली", 11: "صداع يومي",
          12: "Ελληνικά ≠ ∑", 14: "क्षमता प्रति दिन"}
RIGHT_TO_LEFT = {11}
LINES = 16
# Courier's ascender and descender, of its size: the line of the listing's letters.
COURIER_LINE = (0.629, 0.157)


def job():
    lines = [{"text": f"Line{i:02d} {BEYOND.get(i, 'plain text')}"} for i in range(LINES)]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": "PDF", "file": "t.pdf"}, {"name": "PS", "file": "t.ps"},
                             {"name": "PCL", "file": "t.pcl"}],
            "procedures": [{"name": "LIST", "output": [
                {"kind": "listing", "name": "Log", "lines": lines}]}]}


def pitch_problems(what, tops, tolerance):
    """tops: the line label's top (or baseline) by line number, all on one page."""
    if sorted(tops) != list(range(LINES)):
        return [f"{what}: lines found {sorted(tops)}, not 0 to {LINES - 1}"]
    steps = [tops[i + 1] - tops[i] for i in range(LINES - 1)]
    if any(abs(step - steps[0]) > tolerance for step in steps):
        return [f"{what}: the lines stand {', '.join(f'{s:.2f}' for s in steps)} apart, not at one pitch"]
    return []


def nearest(lines, y):
    """The line number whose place (by line number) is nearest to y."""
    return min(lines, key=lambda i: abs(lines[i] - y))


def fit_problems(what, spans, marks, tolerance):
    """spans: each line's (top, bottom) as its own letters reach; marks: (text, top, bottom)
    of what else is shown, each taken for the line nearest to its middle. Each reaches no
    further than its line's letters do, and the lines' reaches do not overlap."""
    problems = []
    middles = {i: (top + bottom) / 2 for i, (top, bottom) in spans.items()}
    for text, top, bottom in marks:
        i = nearest(middles, (top + bottom) / 2)
        line_top, line_bottom = spans[i]
        if top < line_top - tolerance or bottom > line_bottom + tolerance:
            problems.append(f"{what}: {text!r} reaches {top:.2f} to {bottom:.2f}, beyond line {i}'s "
                            f"{line_top:.2f} to {line_bottom:.2f}")
    return problems


def pdf_lines(pdf):
    """The line labels' boxes by line number, the other words of the listing, and the text."""
    words = [w for page in page_word_boxes(pdf) for w in page]
    spans = {int(text[4:]): (top, bottom) for text, _, top, _, bottom in words if text.startswith("Line")}
    first, last = min(spans.values())[0], max(spans.values())[1]
    marks = [(text, top, bottom) for text, _, top, _, bottom in words
             if not text.startswith("Line") and first <= (top + bottom) / 2 <= last]
    return spans, marks, " ".join(text for text, *_ in words)


def shown_problems(what, shown):
    problems = []
    for i, text in BEYOND.items():
        word = text.split()[0]
        if word not in shown and not (i in RIGHT_TO_LEFT and word[::-1] in shown):
            problems.append(f"{what}: {text!r} is not shown: {shown[:300]}")
    return problems


def pcl_lines(pcl):
    """The line labels' baselines by line number, the ink of the soft-font characters
    (text, top, bottom) and the printer font's size, all in PCL units."""
    resolutions = {}

    def recognise(font, character):
        resolutions[id(character)] = font.resolution[1]
        return None

    decoded = Job(pcl, recognise)
    baselines, ink = {}, []
    for page in decoded.pages:
        for _, y, text in page.texts:
            if text.startswith("Line"):
                baselines[int(text[4:6])] = float(y)
        for g in page.glyphs:
            c = g.character
            unit = decoded.unit / resolutions[id(c)]
            top = g.y - c.top * unit
            ink.append((f"code {g.code} of font {g.font}", top, top + c.height * unit))
    # The listing's size: the height most of its font selections ask for.
    size = Counter(c.value for c in decoded.commands if c.name == "(sV").most_common(1)[0][0]
    return baselines, ink, size * decoded.unit / 72


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    job_path = out_dir / "job.json"
    job_path.write_text(json.dumps(job(), ensure_ascii=False), encoding="utf-8")
    out = out_dir / "out"
    run_kelhost(kelhost, out, job_path)
    subprocess.run(["ps2pdf", str(out / "t.ps"), str(out / "t-ps.pdf")], check=True)
    problems = []
    for what, pdf in (("PDF", out / "t.pdf"), ("PS", out / "t-ps.pdf")):
        spans, marks, shown = pdf_lines(pdf)
        found = pitch_problems(what, {i: top for i, (top, _) in spans.items()}, 0.05)
        problems += found + shown_problems(what, shown)
        if not found:
            problems += fit_problems(what, spans, marks, 0.05)
    baselines, ink, size = pcl_lines((out / "t.pcl").read_bytes())
    found = pitch_problems("PCL", baselines, 0.5)
    problems += found
    if not found:
        # A dot of the bitmaps' rounding either way.
        spans = {i: (y - COURIER_LINE[0] * size, y + COURIER_LINE[1] * size) for i, y in baselines.items()}
        problems += fit_problems("PCL", spans, ink, 1)
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
