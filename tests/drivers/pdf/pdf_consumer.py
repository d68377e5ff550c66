"""Reads the PDF driver's documents with the programs people read PDF with.

Runs the writer (pdf_consumer.cpp) into a directory, then for each document: qpdf --check
passes without a warning; pdftotext gives back every title, cell and footnote, special
characters as written; pdfinfo shows the producer and creator; ghostscript renders every
page pdfinfo counts; pdfimages lists the picture at its size; and every stream inflates
(when compressed) from exactly its /Length of bytes.
"""
import os
import re
import subprocess
import sys
import zlib

writer, directory = sys.argv[1], sys.argv[2]
os.makedirs(directory, exist_ok=True)
for f in os.listdir(directory):
    os.remove(os.path.join(directory, f))
env = dict(os.environ, KEL_PDF_CONSUMER_DIR=directory)
subprocess.run([writer, "--gtest_brief=1"], env=env, check=True)

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, errors="replace")


def streams(data):
    """Each stream object's dictionary and bytes, as its /Length says."""
    for m in re.finditer(rb"(\d+) 0 obj\r?\n?<<(.*?)>>\s*stream\r\n", data, re.S):
        length = re.search(rb"/Length (\d+)", m.group(2))
        start = m.end()
        n = int(length.group(1)) if length else -1
        yield m.group(1).decode(), m.group(2), data[start:start + n], data[start + n:start + n + 12]


for name in ("pdf_compressed", "pdf_uncompressed"):
    pdf = os.path.join(directory, name + ".pdf")
    texts = open(os.path.join(directory, name + ".txt"), encoding="utf-8").read().splitlines()
    data = open(pdf, "rb").read()

    q = run("qpdf", "--check", pdf)
    check(q.returncode == 0, f"{name}: qpdf --check exit {q.returncode}: {q.stdout}{q.stderr}")
    check("WARNING" not in (q.stdout + q.stderr).upper(), f"{name}: qpdf warns: {q.stdout}{q.stderr}")

    t = run("pdftotext", pdf, "-")
    check(t.returncode == 0, f"{name}: pdftotext exit {t.returncode}")
    words = set(t.stdout.split())
    for text in texts:
        if " " in text:
            check(text in t.stdout, f"{name}: pdftotext lost {text!r}")
        else:
            check(text in words, f"{name}: pdftotext lost {text!r}")

    info = run("pdfinfo", pdf)
    check("Producer:        Orvelle Tessar Co." in info.stdout, f"{name}: producer: {info.stdout}")
    check("Creator:         KEL Version 8.2-BB97" in info.stdout, f"{name}: creator: {info.stdout}")
    pages = int(re.search(r"Pages:\s+(\d+)", info.stdout).group(1))
    check(pages == 9, f"{name}: {pages} pages, not 9")

    g = run("gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20",
            "-sOutputFile=" + os.path.join(directory, name + "-%d.png"), pdf)
    check(g.returncode == 0 and "Error" not in g.stdout + g.stderr, f"{name}: gs: {g.stdout}{g.stderr}")
    rendered = [f for f in os.listdir(directory) if f.startswith(name + "-") and f.endswith(".png")]
    check(len(rendered) == pages, f"{name}: gs rendered {len(rendered)} of {pages} pages")

    images = run("pdfimages", "-list", pdf).stdout.splitlines()[2:]
    sizes = [(int(f[3]), int(f[4]), f[2]) for f in (line.split() for line in images)]
    check((40, 30, "image") in sizes, f"{name}: no 40 x 30 picture in {sizes}")
    check(sum(1 for s in sizes if s[2] == "smask" or s[2] == "stencil") == 3, f"{name}: masks {sizes}")

    count = 0
    for number, dictionary, body, after in streams(data):
        count += 1
        check(after.startswith(b"\nendstream") or after.startswith(b"\r\nendstream"),
              f"{name}: object {number}'s /Length does not end at endstream: {after!r}")
        if b"/FlateDecode" in dictionary:
            try:
                zlib.decompress(body)
            except zlib.error as e:
                failures.append(f"{name}: object {number} does not inflate: {e}")
    check(count >= 12, f"{name}: only {count} streams")
    check((b"/FlateDecode" in data) == (name == "pdf_compressed"), f"{name}: filters")

for f in failures:
    print("FAIL:", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
