"""Clusters of several glyphs (Devanagari vowel signs drawn before their consonant, conjuncts
and repha, Arabic letters with their harakat, Latin letters with combining marks) read back
whole, as the job gives them:
- through PDF, and through PS with pdfmarks made into PDF by ps2pdf, both readers find every
  word of every title, header, cell and listing line: poppler's pdftotext in the text's order,
  MuPDF in the order drawn (a right-to-left word turned round), neither with a space inside a
  word nor a replacement character;
- the same job through PS without pdfmarks prints in ghostscript, whose printer device has no
  pdfmark operator, without an error;
- the mixed-script job (symbols, Greek, Cyrillic, combining marks, CJK, Arabic) reads back so
  too.
Each PDF's first page is rendered to PNG beside it to be looked at.
Usage: check_clusters.py KELHOST OUT_DIR MUPDF_PYTHON JOB..."""
import json
import pathlib
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_mixed_pdf import is_rtl, plain  # noqa: E402
from kelrun import run_kelhost  # noqa: E402

GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"]
# MuPDF's text of every page, run by the interpreter that has its binding.
MUPDF_TEXT = "import sys, fitz\nprint(''.join(page.get_text() for page in fitz.open(sys.argv[1])), end='')"


def job_texts(job):
    """Every text the job prints: titles, footnotes, headers, text cells, listing lines."""
    texts = list(job.get("titles", [])) + list(job.get("footnotes", []))
    for procedure in job["procedures"]:
        for output in procedure["output"]:
            texts += output.get("titles", [])
            if output["kind"] == "table":
                texts += [c["header"] for c in output["columns"]]
                texts += [v for row in output["rows"] for v in row if isinstance(v, str)]
            elif output["kind"] == "listing":
                texts += [line["text"] for line in output["lines"]]
    return texts


def words_of(texts):
    return [w for t in texts for w in t.split()]


def poppler_problems(pdf, words):
    shown = subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], capture_output=True, text=True,
                           check=True).stdout
    flat = plain(shown)
    problems = [f"pdftotext does not read {w!r} whole from {pdf.name}" for w in words if plain(w) not in flat]
    if "\ufffd" in shown:
        problems.append(f"pdftotext reads a replacement character in {pdf.name}: {flat}")
    return problems, flat


def mupdf_problems(python, pdf, words):
    shown = subprocess.run([python, "-c", MUPDF_TEXT, str(pdf)], capture_output=True, text=True, check=True).stdout
    # MuPDF keeps the order drawn: a right-to-left word stands turned round, its marks after
    # the letters they follow in the text.
    problems = [f"MuPDF does not read {w!r} whole from {pdf.name}" for w in words
                if (w[::-1] if is_rtl(w) else w) not in shown]
    if "\ufffd" in shown:
        problems.append(f"MuPDF reads a replacement character in {pdf.name}: {shown!r}")
    return problems, shown


def check_job(kelhost, out_dir, python, job_path, problems):
    job = json.loads(job_path.read_text(encoding="utf-8"))
    job["destinations"] = [{"name": "PDF", "file": "direct.pdf"},
                           {"name": "PS", "file": "printed.ps", "pdfmark": True}]
    out_dir.mkdir(parents=True, exist_ok=True)
    run_job = out_dir / "job.json"
    run_job.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    run_kelhost(kelhost, out_dir / "run", run_job)
    converted = out_dir / "run" / "printed.pdf"
    subprocess.run(["ps2pdf", str(out_dir / "run" / "printed.ps"), str(converted)], check=True)
    words = words_of(job_texts(job))
    for pdf in (out_dir / "run" / "direct.pdf", converted):
        found, _ = poppler_problems(pdf, words)
        problems += found
        found, _ = mupdf_problems(python, pdf, words)
        problems += found
        subprocess.run(["pdftoppm", "-r", "100", "-png", "-f", "1", "-l", "1", str(pdf), str(out_dir / pdf.stem)],
                       check=True)

    # Without pdfmarks, on a printer that lacks the operator.
    job["destinations"] = [{"name": "PS", "file": "plain.ps"}]
    run_job.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    run_kelhost(kelhost, out_dir / "plain", run_job)
    printed = subprocess.run(GS + ["-sDEVICE=nullpage", str(out_dir / "plain" / "plain.ps")], capture_output=True,
                             text=True)
    if printed.returncode != 0 or "Error" in printed.stdout + printed.stderr:
        problems.append(f"ghostscript fails on {job_path.name} without pdfmarks ({printed.returncode}):\n"
                        f"{printed.stdout}{printed.stderr}"[:2000])
    return len(words)


def main():
    kelhost, out_dir, python = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    problems = []
    counted = 0
    for job_path in map(pathlib.Path, sys.argv[4:]):
        counted += check_job(kelhost, out_dir / job_path.stem, python, job_path, problems)
    if problems:
        sys.exit("\n".join(problems[:40]))
    print(f"clusters: {counted} words read back whole by pdftotext and MuPDF from PDF and from PS")


if __name__ == "__main__":
    main()
