"""Runs kelhost on a job through tagsets.wml, has xmllint check that report.wml is well formed
(without fetching the DTD), checks the WML 1.1 document type and the card, reads the deck back
with xml.etree and checks titles, by-line and every table cell (markup characters and the
doubled dollar sign included) against the job; the whole file must equal the expected one byte
for byte.

argv: kelhost, output directory, job file, expected report, expected contents."""
import difflib
import json
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun

DOCTYPE = ('<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" '
           '"http://www.wapforum.org/DTD/wml_1.1.xml">')




def wml_text(element):
    """The text a WML reader shows: br elements are line ends, $$ is one dollar sign and a
    single one starts a variable reference (shown here as ${var})."""
    text = (element.text or "") + "".join("\n" + (child.tail or "") for child in element)
    return re.sub(r"\$\$|\$", lambda m: "$" if m.group() == "$$" else "${var}", text)


def expected_grids(job):
    table, group, listing, graph = job["procedures"][0]["output"]
    headers = [column["header"] for column in table["columns"]]
    odd = table["rows"][2]
    tree = group["output"][0]
    slope = tree["entries"][1]
    return [
        [
            # A spanning header fills the columns it spans with empty cells.
            ["Class data", "", "", ""],
            [headers[0], "Measures", "", headers[4]],
            # The name and the remark stand two rows high: WML has no spans, so the columns
            # they cover are empty cells and the measures' headers keep their columns.
            ["", headers[2], headers[3], ""],
            ["Alfred", "69.0", "112.50", "tall"],
            ["Alice", "56.5", ".", ""],
            [odd[0], "65.3", "98.00", odd[4]],
            ["Source: the class list", "", "", ""],
        ],
        [
            [tree["title"], ""],
            ["Intercept", "1.5"],
            ["Slope", "\n".join([slope["value"]] + slope["lines"])],
        ],
        [["".join(line["text"] + "\n" for line in listing["lines"])]],
    ]






def main():
    kelhost, out_dir, job_path, expected_report, expected_contents = sys.argv[1:6]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    report = out_dir / "report.wml"

    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(report)],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        sys.exit(f"xmllint refuses report.wml:\n{lint.stderr}")

    failures = []
    written = report.read_bytes()
    head = written.decode("latin-1").splitlines()[:2]
    if not re.fullmatch(r'<\?xml version="1\.0"( encoding="[^"]+")?\?>', head[0]):
        failures.append(f"no XML declaration: {head[0]!r}")
    if head[1] != DOCTYPE:
        failures.append(f"document type {head[1]!r}, expected {DOCTYPE!r}")

    root = ET.parse(report).getroot()
    # A card per output object, so that each contents link has a card to land on.
    cards = root.findall("card")
    ids = [card.get("id") for card in cards]
    if root.tag != "wml" or len(cards) != len(job["procedures"][0]["output"]):
        failures.append(f"root {root.tag!r} with {len(cards)} cards, expected wml with one "
                        "per output object")
    if None in ids or len(set(ids)) != len(ids) or any(c.get("title") is None for c in cards):
        failures.append(f"cards {[c.attrib for c in cards]!r} lack an id or title, or share one")

    procedure = job["procedures"][0]
    table = procedure["output"][0]
    paragraphs = [wml_text(p) for p in root.iter("p") if p.find("table") is None]
    for text in [job["titles"][0], procedure["output"][1]["byline"], *table["titles"],
                 *table["footnotes"], job["footnotes"][0]]:
        if text not in paragraphs:
            failures.append(f"no paragraph reads {text!r}; paragraphs: {paragraphs!r}")

    tables = root.findall(".//table")
    columns = [t.get("columns") for t in tables]
    # The column count names the columns shown: the hidden one has no cells.
    if columns != ["4", "2", "1"]:
        failures.append(f"table columns {columns!r}")
    grids = [[[wml_text(td) for td in tr.findall("td")] for tr in t.findall("tr")] for t in tables]
    want = expected_grids(job)
    if grids != want:
        failures.append("cells read back differ:\n" + "\n".join(difflib.unified_diff(
            [repr(r) for g in want for r in g], [repr(r) for g in grids for r in g],
            "expected", "read", lineterm="")))

    picture = procedure["output"][3]["name"].lower() + ".png"
    images = [(img.get("src"), img.get("alt")) for img in root.iter("img")]
    if images != [(picture, picture)] or not (out_dir / picture).is_file():
        failures.append(f"images {images!r}, expected the picture {picture!r} kelhost wrote")
    if root.find("card/p/img") is None:
        failures.append("the picture does not stand in a paragraph of the card")

    lint = subprocess.run(["xmllint", "--noout", "--nonet", str(out_dir / "contents.wml")],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        sys.exit(f"xmllint refuses contents.wml:\n{lint.stderr}")
    deck = ET.parse(out_dir / "contents.wml").getroot()
    links = [(a.text, a.get("href")) for a in deck.iter("a")]
    landed = all(href.partition("#")[0] == "report.wml" and href.partition("#")[2] in ids
                 for _, href in links)
    if [text for text, _ in links] != kelrun.contents_texts(job) or not landed:
        failures.append(f"contents links {links!r}, expected {kelrun.contents_texts(job)!r} "
                        f"into the cards {ids!r} of report.wml")

    for name, expected_path in ((report.name, expected_report), ("contents.wml", expected_contents)):
        failures += kelrun.pin_difference(out_dir / name, expected_path)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
