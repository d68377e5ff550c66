"""What the CSV, XML and WML checkers share: running kelhost on a job, the contents texts a
job must give, and pinning a written file byte for byte."""
import difflib
import html
import pathlib
import re
import shutil
import subprocess
import sys


def run_kelhost(kelhost, out_dir, job):
    shutil.rmtree(out_dir, ignore_errors=True)
    out_dir.mkdir(parents=True)
    run = subprocess.run([kelhost, str(job), "-o", str(out_dir)], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")
    return run.stdout + run.stderr


def pages_noted(log, label):
    """The page count of a paged destination's closing note ("LABEL: n pages were written",
    "1 page was written"), or a problem text when the note is missing or its number and its
    words disagree."""
    found = re.findall(rf"NOTE: {re.escape(label)}: (\d+) (page was|pages were) written", log)
    if len(found) != 1:
        return f"{len(found)} closing notes of {label} in the log:\n{log}"
    count, words = int(found[0][0]), found[0][1]
    if (count == 1) != (words == "page was"):
        return f"{label}'s note says {count} {words} written"
    return count


def contents_texts(job):
    """The contents entries' texts: the procedure's name, then each object's label (its name
    when it has none), a by-group's by-line standing for its label."""
    procedure = job["procedures"][0]
    texts = [procedure["name"]]
    for output in procedure["output"]:
        if output["kind"] == "by_group":
            texts.append(output["byline"])
            texts += [o.get("label") or o["name"] for o in output["output"]]
        else:
            texts.append(output.get("label") or output["name"])
    return texts


def pin_difference(written_path, expected_path):
    """The whole file must equal the expected one byte for byte."""
    written = written_path.read_bytes()
    expected = pathlib.Path(expected_path).read_bytes()
    if written == expected:
        return []
    return [f"{written_path.name} differs from {expected_path}:\n" + "\n".join(
        difflib.unified_diff(expected.decode("latin-1").splitlines(),
                             written.decode("latin-1").splitlines(),
                             "expected", "written", lineterm=""))]


def page_word_boxes(pdf):
    """Per page, the words pdftotext finds with their whole boxes: (text, left, top, right,
    bottom)."""
    shown = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True, text=True,
                           check=True).stdout
    pages = []
    for page in shown.split("<page ")[1:]:
        pages.append([(html.unescape(text), float(left), float(top), float(right), float(bottom))
                      for left, top, right, bottom, text in re.findall(
                          r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>',
                          page)])
    return pages


def page_words(pdf):
    """Per page, the words pdftotext finds with their boxes: (text, top, bottom)."""
    return [[(text, top, bottom) for text, _, top, _, bottom in words] for words in page_word_boxes(pdf)]


DATE_TEXT = "Thursday, January 1, 1970"


def printed_page_problems(pdf, job):
    """Every printed page shows the job's system titles and footnotes and its date once each,
    and the footnotes stand in their order below everything else on the page."""
    problems = []
    for number, words in enumerate(page_words(pdf), 1):
        flat = " " + " ".join(w[0] for w in words) + " "
        for text in list(job.get("titles", [])) + list(job.get("footnotes", [])) + [DATE_TEXT]:
            n = flat.count(" " + " ".join(text.split()) + " ")
            if n != 1:
                problems.append(f"page {number} shows {text!r} {n} times")
        tops, taken = [], set()
        for text in job.get("footnotes", []):
            parts = text.split()
            at = next((i for i in range(len(words) - len(parts) + 1)
                       if [w[0] for w in words[i:i + len(parts)]] == parts), None)
            if at is None:
                continue
            taken.update(range(at, at + len(parts)))
            tops.append(min(w[1] for w in words[at:at + len(parts)]))
        if tops != sorted(tops):
            problems.append(f"page {number}: the footnotes are out of order")
        lowest = max((w[2] for i, w in enumerate(words) if i not in taken), default=0)
        if tops and min(tops) < lowest:
            problems.append(f"page {number}: a footnote stands at {min(tops):.1f}, above text reaching {lowest:.1f}")
    return problems
