"""Runs kelhost on a job whose output objects name contents folders (their path) through the
CSV and WML destinations. The CSV contents file, read with Python's csv module, must hold the
folders between the procedure (or by-group) and the objects, a folder shared by neighbouring
objects once, each at its level. In WML, xmllint must accept both decks, every link of the
contents deck must name a card of the body deck, each card id once, and the card an object's
link names must hold that object's title.

argv: kelhost, output directory, job file."""
import csv
import io
import json
import pathlib
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun

# (text, level) of every contents entry the job gives, in order.
EXPECTED = [
    ("UNIVARIATE", 1),
    ("Height", 2), ("Summary", 3), ("Moments", 4), ("Quantiles", 4),
    ("Extremes", 3),
    ("Sex=F", 2), ("Weight", 3), ("Girls", 4),
    ("Notes", 2),
]


def objects(job):
    """name -> title of every tree of the job, by-groups included."""
    found = {}
    for output in job["procedures"][0]["output"]:
        for o in output.get("output", [output]):
            if o["kind"] == "tree":
                found[o["name"]] = o["title"]
    return found


def xmllint(path):
    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(path)],
                          capture_output=True, text=True)
    return [] if lint.returncode == 0 else [f"xmllint refuses {path.name}:\n{lint.stderr}"]


def main():
    kelhost, out_dir, job_path = sys.argv[1:4]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    failures = []

    entries = list(csv.reader(io.StringIO(
        (out_dir / "contents.csv").read_bytes().decode("utf-8"), newline="")))
    read = [(e[0], int(e[1])) for e in entries if len(e) == 3 and e[1].isdigit()]
    if read != EXPECTED or len(read) != len(entries):
        failures.append(f"CSV contents {entries!r}, expected (text, level) {EXPECTED!r}")

    body, deck = out_dir / "report.wml", out_dir / "contents.wml"
    failures += xmllint(body) + xmllint(deck)
    if failures:
        sys.exit("\n".join(failures))
    cards = ET.parse(body).getroot().findall("card")
    ids = [card.get("id") for card in cards]
    if len(set(ids)) != len(ids):
        failures.append(f"card ids {ids!r} are not each used once")
    by_id = {card.get("id"): card for card in cards}
    titles = objects(job)
    links = [(a.text, a.get("href")) for a in ET.parse(deck).getroot().iter("a")]
    if [text for text, _ in links] != [text for text, _ in EXPECTED]:
        failures.append(f"WML contents links {links!r}")
    for text, href in links:
        file, _, card = href.partition("#")
        if file != body.name or card not in by_id:
            failures.append(f"the link of {text!r} ({href!r}) names no card of {body.name}; "
                            f"cards: {ids!r}")
            continue
        shown = "".join(by_id[card].itertext())
        if text in titles and titles[text] not in shown:
            failures.append(f"the card {card!r} that {text!r} links to does not hold "
                            f"{titles[text]!r}")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
