"""Texts without a blank to break at, longer than a line or a page, read back from what PDF
and PS (through ps2pdf) print: a cell's text goes on over pages, each under the table's
head, cut between characters, every character once and in order (letters of two bytes in
UTF-8 among them); an object title and a column header as long are printed whole too; a
cell of characters the printer's fonts cannot show prints one "?" for each of them, none
cut in two, or, where the destination draws them in the system's faces, every one of them in
order.

argv: kelhost, output directory."""
import json
import pathlib
import random
import re
import subprocess
import sys

import kelrun

# Alphabets no other word of the pages is made of: the run's lines are picked out by them.
CELL_LETTERS = "qzjxéüß"
TITLE_LETTERS = "vkwö"
HEADER_LETTERS = "ypgà"
CELL_LENGTH = 9000  # more than a page of lines holds
TITLE_LENGTH = 900
CJK_LENGTH = 1500


def run_text(letters, length, seed):
    draw = random.Random(seed)
    return "".join(draw.choice(letters) for _ in range(length))


CELL = run_text(CELL_LETTERS, CELL_LENGTH, 1)
TITLE = run_text(TITLE_LETTERS, TITLE_LENGTH, 2)
HEADER = run_text(HEADER_LETTERS, TITLE_LENGTH, 3)
CJK = "".join(chr(0x6F22 + i % 40) for i in range(CJK_LENGTH))
# The destinations that draw characters beyond their code page in the system's faces.
EVERY_CHARACTER = {"PDF", "PS"}


def job(destination, file):
    return {
        "options": {"GENERIC": True},
        "destinations": [{"name": destination, "file": file}],
        "procedures": [
            {"name": "CELL", "output": [
                {"kind": "table", "columns": [{"header": "Text"}], "rows": [[CELL]]}]},
            {"name": "NAMES", "output": [
                {"kind": "table", "titles": [TITLE], "columns": [{"header": HEADER}],
                 "rows": [["value"]]}]},
            {"name": "CJK", "output": [
                {"kind": "table", "columns": [{"header": "Wide"}], "rows": [[CJK]]}]}]}


def lines_of(pages, letters):
    """The lines made of the letters only, with the pages they stand on."""
    found = []
    for number, page in enumerate(pages, 1):
        for line in page.splitlines():
            if re.fullmatch(f"[{letters}]+", line.strip()):
                found.append((number, line.strip()))
    return found


def check(name, pdf, problems):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], check=True,
                          capture_output=True).stdout.decode("utf-8")
    pages = text.split("\f")
    for what, letters, expected in [("cell", CELL_LETTERS, CELL), ("title", TITLE_LETTERS, TITLE),
                                    ("header", HEADER_LETTERS, HEADER)]:
        found = lines_of(pages, letters)
        joined = "".join(line for _, line in found)
        if joined != expected:
            at = next((i for i, (a, b) in enumerate(zip(joined, expected)) if a != b),
                      min(len(joined), len(expected)))
            problems.append(f"{name}: the {what} reads back {len(joined)} of {len(expected)} "
                            f"characters, first unlike at {at}")
        if what == "cell":
            on = sorted({page for page, _ in found})
            if len(on) < 2:
                problems.append(f"{name}: the cell stands on pages {on}, not over two at least")
            for page in on:
                if not re.search(r"^Text$", pages[page - 1], re.M):
                    problems.append(f"{name}: page {page} of the cell lacks the table's head")
            if max((len(line) for _, line in found), default=0) < 20:
                problems.append(f"{name}: the cell's lines hold fewer than 20 characters")
    # The CJK cell, from the head "Wide" on: every character in order where a face of the
    # system's draws it (cut between characters), else one "?" a character.
    cjk_pages = [page for page in pages if re.search(r"^Wide$", page, re.M)]
    after = "".join(page.split("Wide", 1)[1] for page in cjk_pages)
    if name in EVERY_CHARACTER:
        joined = "".join(re.findall(f"[{CJK[:40]}]", after))
        if joined != CJK:
            problems.append(f"{name}: the CJK cell reads back {len(joined)} of {CJK_LENGTH} characters, "
                            f"{'in order' if CJK.startswith(joined) else 'not in order'}")
    elif after.count("?") != CJK_LENGTH:
        problems.append(f"{name}: the CJK cell prints {after.count('?')} '?' for {CJK_LENGTH} characters")


def main():
    kelhost, out_dir = sys.argv[1:3]
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    problems = []
    for destination, file in [("PDF", "runs.pdf"), ("PS", "runs.ps")]:
        job_path = out / f"{destination}.json"
        job_path.write_text(json.dumps(job(destination, file), ensure_ascii=False), encoding="utf-8")
        written = out / destination
        kelrun.run_kelhost(kelhost, written, job_path)
        pdf = written / file
        if destination == "PS":
            pdf = written / "runs-ps.pdf"
            subprocess.run(["ps2pdf", str(written / file), str(pdf)], check=True)
        check(destination, pdf, problems)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
