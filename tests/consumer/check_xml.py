"""Runs kelhost on a job through tagsets.xml, has xmllint check that report.xml is well formed,
reads it back with xml.etree and checks the titles, by-line and every cell (place, spans and
text, markup characters included) against the job; the whole file must equal the expected
one byte for byte.

argv: kelhost, output directory, job file, expected report, expected contents."""
import base64
import difflib
import json
import pathlib
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import kelrun




def cell_view(cell):
    """A cell as (kind, column, colspan, rowspan, missing, text); br elements are line ends."""
    text = (cell.text or "") + "".join("\n" + (child.tail or "") for child in cell)
    return (cell.get("kind"), cell.get("column"), cell.get("colspan"), cell.get("rowspan"),
            cell.get("missing"), text)


def expected_tables(job):
    procedure = job["procedures"][0]
    table, group, listing, graph = procedure["output"]
    headers = [column["header"] for column in table["columns"]]
    odd = table["rows"][2]
    tree = group["output"][0]
    slope = tree["entries"][1]
    h = "header"
    d = "data"
    return [
        [
            [(h, "1", "4", None, None, "Class data")],
            [(h, "1", None, "2", None, headers[0]), (h, "2", "2", None, None, "Measures"),
             (h, "4", None, "2", None, headers[4])],
            [(h, "2", None, None, None, headers[2]), (h, "3", None, None, None, headers[3])],
            [(d, "1", None, None, None, "Alfred"), (d, "2", None, None, None, "69.0"),
             (d, "3", None, None, None, "112.50"), (d, "4", None, None, None, "tall")],
            # A missing number as given ("."), with its missing character; a missing text as
            # nothing.
            [(d, "1", None, None, None, "Alice"), (d, "2", None, None, None, "56.5"),
             (d, "3", None, None, ".", "."), (d, "4", None, None, None, "")],
            [(d, "1", None, None, None, odd[0]), (d, "2", None, None, None, "65.3"),
             (d, "3", None, None, None, "98.00"), (d, "4", None, None, None, odd[4])],
            [(h, "1", "4", None, None, "Source: the class list")],
        ],
        [
            [(d, "1", "2", None, None, tree["title"])],
            [(d, "1", None, None, None, "Intercept"), (d, "2", None, None, None, "1.5")],
            [(d, "1", None, None, None, "Slope"),
             (d, "2", None, None, None, "\n".join([slope["value"]] + slope["lines"]))],
        ],
        [[(d, "1", None, None, None, "".join(line["text"] + "\n" for line in listing["lines"]))]],
    ]






def main():
    kelhost, out_dir, job_path, expected_report, expected_contents = sys.argv[1:6]
    out_dir = pathlib.Path(out_dir)
    job = json.loads(pathlib.Path(job_path).read_text())
    kelrun.run_kelhost(kelhost, out_dir, job_path)
    report = out_dir / "report.xml"

    lint = subprocess.run(["xmllint", "--noout", str(report)], capture_output=True, text=True)
    if lint.returncode != 0:
        sys.exit(f"xmllint refuses report.xml:\n{lint.stderr}")

    failures = []
    root = ET.parse(report).getroot()
    if root.tag != "document":
        failures.append(f"root element {root.tag!r}, expected 'document'")
    table = job["procedures"][0]["output"][0]
    checks = [
        ("system-title", [job["titles"][0]] * 2),
        ("byline", [job["procedures"][0]["output"][1]["byline"]]),
        ("proc-title", table["titles"] + table["footnotes"]),
    ]
    for tag, want in checks:
        got = [element.text for element in root.iter(tag)]
        if got != want:
            failures.append(f"<{tag}> texts {got!r}, expected {want!r}")
    tables = [[[cell_view(cell) for cell in row.iter("cell")] for row in t.iter("row")]
              for t in root.iter("table")]
    want_tables = expected_tables(job)
    if tables != want_tables:
        failures.append("cells read back differ:\n" + "\n".join(difflib.unified_diff(
            [repr(r) for t in want_tables for r in t], [repr(r) for t in tables for r in t],
            "expected", "read", lineterm="")))

    # Every number of the table reads back from its raw value: the Base64 text of the 8 bytes
    # of its exchange form (a big-endian double).
    table_rows = job["procedures"][0]["output"][0]["rows"]
    numbers = [v for row in table_rows for v in row if isinstance(v, (int, float))]
    raws = [struct.unpack(">d", base64.b64decode(cell.get("raw")))[0]
            for cell in next(root.iter("table")).iter("cell") if cell.get("raw")]
    if raws != [float(v) for v in numbers]:
        failures.append(f"raw values {raws!r}, expected {numbers!r}")

    graph = job["procedures"][0]["output"][3]
    picture = graph["name"].lower() + ".png"
    graphs = [(g.get("href"), [i.get("src") for i in g.iter("image")]) for g in root.iter("graph")]
    if graphs != [(picture, [picture])]:
        failures.append(f"graphs {graphs!r}, expected one of {picture!r} with its image")
    if not (out_dir / picture).is_file():
        failures.append(f"no picture file {picture!r}")

    # Each output object's element names it and gives its label (markup characters included)
    # when it has one.
    objects = [table, job["procedures"][0]["output"][1]["output"][0],
               *job["procedures"][0]["output"][2:]]
    outputs = [(o.get("name"), o.get("label")) for o in root.findall("body/proc/output")]
    if outputs != [(o["name"], o.get("label")) for o in objects]:
        failures.append(f"output elements {outputs!r}, expected the names and labels of "
                        f"{[o['name'] for o in objects]!r}")

    lint = subprocess.run(["xmllint", "--noout", str(out_dir / "contents.xml")],
                          capture_output=True, text=True)
    if lint.returncode != 0:
        sys.exit(f"xmllint refuses contents.xml:\n{lint.stderr}")
    entries = list(ET.parse(out_dir / "contents.xml").getroot().iter("entry"))
    texts = [entry.text for entry in entries]
    if texts != kelrun.contents_texts(job):
        failures.append(
            f"contents entries {texts!r}, expected {kelrun.contents_texts(job)!r}")
    anchors = {anchor.get("name") for anchor in root.iter("anchor")}
    for entry in entries:
        if entry.get("href") != "report.xml#" + (entry.get("anchor") or "") or \
                entry.get("anchor") not in anchors:
            failures.append(f"contents entry {entry.attrib!r} links to no anchor of report.xml")

    for name, expected_path in ((report.name, expected_report), ("contents.xml", expected_contents)):
        failures += kelrun.pin_difference(out_dir / name, expected_path)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
