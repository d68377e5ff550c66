"""A line-printer listing keeps the pitch of its font on every line: a line holding characters
that the printer's fonts lack (drawn in a face of the system's) stands as far below the line
before it as any other, and its characters are shown. Read back from PDF (pdftotext), PS
(through ps2pdf) and PCL (through the tests' PCL decoder), line by line.

argv: kelhost, output directory."""
import json
import pathlib
import subprocess
import sys

from kelrun import page_word_boxes, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

# Lines whose texts reach beyond the code page, among plain ones.
BEYOND = {3: "日本語の行", 6: "Россия текст", 9: "漢字 かな", 12: "Ελληνικά ≠ ∑"}
LINES = 16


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


def pdf_tops(pdf):
    words = [w for page in page_word_boxes(pdf) for w in page]
    return {int(text[4:]): top for text, _, top, _, _ in words if text.startswith("Line")}, \
        " ".join(text for text, *_ in words)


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
        tops, shown = pdf_tops(pdf)
        problems += pitch_problems(what, tops, 0.05)
        for text in BEYOND.values():
            if text.split()[0] not in shown:
                problems.append(f"{what}: {text!r} is not shown: {shown[:300]}")
    pcl = {}
    for page in Job((out / "t.pcl").read_bytes()).pages:
        for _, y, text in page.texts:
            if text.startswith("Line"):
                pcl[int(text[4:6])] = float(y)
    problems += pitch_problems("PCL", pcl, 0.5)
    if problems:
        sys.exit("\n".join(problems))


if __name__ == "__main__":
    main()
