"""The RTF destination's files read back by LibreOffice and unrtf. kelhost runs the RTF job of
the e2e tests in new-file modes 0, 1, 2 and 5; then each kind of conversion is one soffice
call over every file of every mode, with a profile directory of its own:
- the text export holds every shown cell of every table;
- the PDF export, read by pdftotext, holds every title and footnote (they stand in page
  headers and footers, which a text export leaves out; a file of a graph alone has them in
  the graph's picture), and has one page for each section
  that begins a new page (the job's objects are short);
- unrtf --text reads every file without an error.
Usage: check_rtf.py KELHOST OUT_DIR JOB"""
import json
import pathlib
import re
import shutil
import subprocess
import sys

MODES = (0, 1, 2, 5)


def run(command, **kw):
    return subprocess.run(command, capture_output=True, text=True, **kw)


def cell_texts(job):
    """The texts of the shown cells of every table: headers, spanning headers and values,
    numbers in their columns' formats, missing numbers as dots."""
    texts = []

    def tables(outputs):
        for o in outputs:
            if o["kind"] == "table":
                yield o
            if o["kind"] == "by_group":
                yield from tables(o.get("output", []))

    for procedure in job["procedures"]:
        for t in tables(procedure.get("output", [])):
            columns = t["columns"]
            texts += [s["text"] for s in t.get("spans", [])]
            for i, c in enumerate(columns):
                if c.get("hidden"):
                    continue
                texts.append(c.get("header", ""))
                decimals = None
                if c.get("type") == "numeric" and "format" in c:
                    decimals = int((c["format"].split(".") + [""])[1] or 0)
                for row in t.get("rows", []):
                    value = row[i] if i < len(row) else None
                    if value is None:
                        texts.append("." if c.get("type") == "numeric" else "")
                    elif decimals is not None:
                        texts.append(f"{value:.{decimals}f}")
                    else:
                        texts.append(str(value))
    return [t for t in texts if t.strip()]


def page_sections(rtf):
    """Sections that begin a new page: those whose control words do not make them continuous."""
    return len([m for m in re.finditer(r"\\sectd\\linex0\\endnhere(\\sbknone)?", rtf)
                if not m.group(1)])


def main():
    kelhost, out, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    job = json.loads(job_path.read_text())
    files = out / "files"
    files.mkdir()
    by_mode = {}
    for mode in MODES:
        job["destinations"][0]["new_file"] = mode
        run_dir = out / f"mode{mode}"
        (out / f"mode{mode}.json").write_text(json.dumps(job))
        result = run([kelhost, str(out / f"mode{mode}.json"), "-o", str(run_dir)])
        if result.returncode != 0:
            sys.exit(f"kelhost failed in mode {mode}:\n{result.stdout}{result.stderr}")
        by_mode[mode] = []
        for rtf in sorted(run_dir.glob("*.rtf")):
            copy = files / f"mode{mode}_{rtf.name}"
            shutil.copy(rtf, copy)
            by_mode[mode].append(copy)
    every = [str(p) for names in by_mode.values() for p in names]
    problems = []

    profile = (out / "profile").resolve().as_uri()
    for kind in ("txt:Text", "pdf"):
        folder = out / kind.split(":")[0]
        result = run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                      "--convert-to", kind, "--outdir", str(folder)] + every, timeout=600)
        if result.returncode != 0:
            sys.exit(f"soffice --convert-to {kind} failed:\n{result.stdout}{result.stderr}")

    cells = cell_texts(job)
    titles = job["titles"] + job["footnotes"]
    for mode, names in by_mode.items():
        text = ""
        pdf_text = ""
        for rtf in names:
            txt = out / "txt" / (rtf.stem + ".txt")
            pdf = out / "pdf" / (rtf.stem + ".pdf")
            if not txt.exists() or not pdf.exists():
                problems.append(f"{rtf.name} was not converted")
                continue
            text += txt.read_text(encoding="utf-8", errors="replace")
            page_text = run(["pdftotext", str(pdf), "-"]).stdout
            pdf_text += page_text
            source = rtf.read_text(encoding="utf-8", errors="replace")
            # A graph draws the titles and footnotes into its picture: its pages have none.
            graph_only = "\\pngblip" in source and titles[0] not in source
            for title in [] if graph_only else titles:
                if title not in page_text:
                    problems.append(f"{rtf.name}: the PDF does not show {title!r} on its pages")
            info = run(["pdfinfo", str(pdf)]).stdout
            pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
            wanted = page_sections(source)
            if pages != wanted:
                problems.append(f"{rtf.name}: {pages} pages for {wanted} page-starting sections")
            # unrtf writes each picture (pict001.png ...) into its working directory: it runs
            # in a folder of this test's own, and a document's pictures must land there.
            pictures = out / "unrtf" / rtf.stem
            pictures.mkdir(parents=True)
            unrtf = run(["unrtf", "--text", str(rtf.resolve())], cwd=pictures)
            if "\\pngblip" in source and not list(pictures.glob("pict*")):
                problems.append(f"unrtf wrote no picture of {rtf.name} into {pictures}")
            if unrtf.returncode != 0 or "error" in unrtf.stderr.lower():
                problems.append(f"unrtf cannot read {rtf.name}: {unrtf.stderr}")
        for cell in cells:
            if cell not in text:
                problems.append(f"mode {mode}: no cell holds {cell!r}")
    if problems:
        sys.exit("\n".join(problems))
    print(f"{len(every)} RTF files read back: {len(cells)} cells, {len(titles)} page texts")


if __name__ == "__main__":
    main()
