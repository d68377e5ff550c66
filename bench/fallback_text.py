#!/usr/bin/env python3
"""What text beyond a printer's code page costs the printed destinations:

1. a table of ROWS rows (an id, a Latin name, a Latin word, a number) through each
   destination, and the same table with the Latin word of every row replaced by a word of
   another script (Greek, Cyrillic, CJK, Arabic, symbols: forty distinct words in turn),
   each run kelhost in a process of its own, five times, the least processor time (user and
   system) judged: the non-Latin table may take at most 1.3 times the Latin one's;
2. PDF only: one page of 30 distinct CJK characters beside the same page of 30 Latin
   letters: the PDF may grow by less than 60 KB (the embedded subset of the CJK face).

usage: bench/fallback_text.py KELHOST [--rows N] [--dest PDF,PS,PCL] [--keep DIR]
Prints a line a run; ends with 0 when every run keeps to its bound, 1 when one does not."""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile

WORDS = ["αβγ", "λόγος", "Ωμέγα", "δέλτα", "ψυχή", "Привет", "ёлка", "Щука", "город", "жизнь",
         "東京", "日本語", "大阪府", "漢字", "北京", "서울", "한국어", "مرحبا", "سلام", "كتاب",
         "≥ 65", "≤ 10", "α-β", "∑ 12", "√2", "café", "Ελλάδα", "Москва", "上海", "台北",
         "шум", "мир", "φως", "νερό", "水", "火", "木", "金", "土", "月"]
LATIN = ["alpha", "beta", "gamma", "delta", "omega"]
TIMES = 5
RATIO = 1.3
CJK_GROWTH = 60 * 1024
FILES = {"PDF": "table.pdf", "PS": "table.ps", "PCL": "table.pcl"}


def table_job(destination, rows, other_script):
    body = [[i, f"Subject {i % 997}", WORDS[i % len(WORDS)] if other_script else LATIN[i % len(LATIN)],
             (i * 37 % 1000) / 10] for i in range(rows)]
    return {"options": {"GENERIC": True},
            "destinations": [{"name": destination, "file": FILES[destination]}],
            "procedures": [{"name": "P", "output": [{
                "kind": "table", "name": "T",
                "columns": [{"header": "Id", "type": "numeric", "format": "6"}, {"header": "Name"},
                            {"header": "Word"}, {"header": "Value", "type": "numeric", "format": "6.1"}],
                "rows": body}]}]}


def processor_time(kelhost, job_path, out):
    """User and system seconds of one kelhost run, in a process of its own."""
    process = subprocess.Popen([kelhost, str(job_path), "-o", str(out)], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"kelhost failed on {job_path}: {process.stderr.read().decode(errors='replace')}")
    process.stderr.close()
    return usage.ru_utime + usage.ru_stime


def timed(kelhost, job, work, name):
    path = work / f"{name}.json"
    path.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    times = [processor_time(kelhost, path, work / name) for _ in range(TIMES)]
    return min(times), max(times)


def page_job(text):
    return {"options": {"GENERIC": True}, "destinations": [{"name": "PDF", "file": "page.pdf"}],
            "procedures": [{"name": "P", "output": [{
                "kind": "table", "name": "T", "columns": [{"header": "Text"}],
                "rows": [[text[i:i + 10]] for i in range(0, len(text), 10)]}]}]}


def pdf_size(kelhost, job, work, name):
    path = work / f"{name}.json"
    path.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    out = work / name
    processor_time(kelhost, path, out)
    return (out / "page.pdf").stat().st_size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kelhost")
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--dest", default="PDF")
    parser.add_argument("--keep")
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(args.keep or scratch)
        work.mkdir(parents=True, exist_ok=True)
        for destination in args.dest.split(","):
            latin, latin_most = timed(args.kelhost, table_job(destination, args.rows, False), work,
                                      f"{destination}-latin")
            other, other_most = timed(args.kelhost, table_job(destination, args.rows, True), work,
                                      f"{destination}-scripts")
            ratio = other / latin
            ok = ratio <= RATIO
            failed |= not ok
            print(f"{destination} {args.rows} rows: Latin {latin:.2f} s (most {latin_most:.2f}), one non-Latin "
                  f"word a row {other:.2f} s (most {other_most:.2f}): {ratio:.2f} times"
                  f"{'' if ok else f', above {RATIO}'}")
        if "PDF" in args.dest.split(","):
            cjk = "".join(chr(0x4E00 + 37 * i) for i in range(30))
            letters = "".join(chr(ord("a") + i % 26) for i in range(30))
            grown = pdf_size(args.kelhost, page_job(cjk), work, "cjk") - pdf_size(args.kelhost, page_job(letters),
                                                                                   work, "letters")
            ok = grown < CJK_GROWTH
            failed |= not ok
            print(f"PDF page of 30 distinct CJK characters: {grown / 1024:.1f} KB more than 30 Latin letters"
                  f"{'' if ok else f', not below {CJK_GROWTH // 1024} KB'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
