"""The PDF that kelhost's PDF destination writes, read back by the programs people read PDF
with: qpdf --check passes without a warning; pdfinfo shows the document texts the job gave
and the producer and creator; pdftotext finds every cell, title and footnote; ghostscript
renders every page; and qpdf's JSON shows the catalog opening on the outline, one bookmark
per contents entry in order and nesting, each reaching its page, named destinations sorted
by name and each reaching a page, and links that reach their targets.
Usage: check_pdf.py KELHOST OUT_DIR JOB [links|long]; "long" writes its own job."""
import json
import pathlib
import re
import subprocess
import sys

from check_postscript import GS, expected_texts, fail
from kelrun import pages_noted, printed_page_problems

INFO_KEYS = {"title": "Title", "subject": "Subject", "keywords": "Keywords", "author": "Author"}


def run_job(kelhost, out_dir, job_path):
    """kelhost run from the job's folder, which its style files are named from."""
    out_dir.mkdir(parents=True, exist_ok=True)
    for old in out_dir.iterdir():
        if old.is_file():
            old.unlink()
    run = subprocess.run([kelhost, job_path.name, "-o", str(out_dir.resolve())], cwd=job_path.parent,
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")
    return run.stdout + run.stderr


def pdf_string(value):
    """A string of qpdf's JSON: "u:" text, or "b:" hexadecimal bytes read as Latin-1."""
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


class Document:
    """The objects of qpdf --json=2."""

    def __init__(self, pdf):
        shown = subprocess.run(["qpdf", "--json=2", str(pdf)], capture_output=True, text=True, check=True)
        self.json = json.loads(shown.stdout)
        self.objects = self.json["qpdf"][1]
        self.pages = [p["object"] for p in self.json["pages"]]

    def get(self, value):
        """A value, with a reference followed."""
        if isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value):
            return self.objects.get(f"obj:{value}", {}).get("value")
        return value

    def catalog(self):
        return self.get(self.objects["trailer"]["value"]["/Root"])


def contents_tree(job):
    """The contents entries a job makes: a procedure, its objects under their folders, a
    by-group's objects under its label. (title, children, more): a report's pages add
    entries of their own after its label."""
    def nodes(o):
        if o["kind"] == "by_group":
            return [(o.get("label") or o["byline"], [n for x in o["output"] for n in nodes(x)], False)]
        node = (o.get("label") or o["name"], [], o["kind"] == "report")
        for folder in reversed(o.get("path", [])):
            node = (folder, [node], False)
        return [node]

    return [(p["name"], [n for o in p["output"] for n in nodes(o)], False) for p in job["procedures"]]


def compare_outline(expected, items, place, problems):
    i = 0
    for title, kids, more in expected:
        if i >= len(items):
            problems.append(f"{place}: no bookmark {title!r}")
            return
        item = items[i]
        if item["title"] != title:
            problems.append(f"{place}: bookmark {item['title']!r} where {title!r} was expected")
            return
        compare_outline(kids, item["kids"], f"{place}/{title}", problems)
        i += 1
        while more and i < len(items) and not items[i]["kids"] and (
                not expected or items[i]["title"] not in [t for t, _, _ in expected]):
            i += 1
    if i != len(items):
        problems.append(f"{place}: bookmarks beyond the contents: {[x['title'] for x in items[i:]]}")


def check_outline(doc, job, problems):
    outlines = doc.json["outlines"]
    compare_outline(contents_tree(job), outlines, "outline", problems)

    def walk(items):
        for item in items:
            if not item.get("destpageposfrom1"):
                problems.append(f"bookmark {item['title']!r} reaches no page")
            walk(item["kids"])

    walk(outlines)
    if doc.catalog().get("/PageMode") != "/UseOutlines":
        problems.append(f"the catalog's page mode is {doc.catalog().get('/PageMode')}")


def destination_names(doc, problems):
    """The name tree's names; each must reach a page, and they must be sorted."""
    names_dict = doc.get(doc.catalog().get("/Names"))
    if not names_dict:
        problems.append("the catalog has no /Names")
        return {}
    tree = doc.get(names_dict["/Dests"])
    pairs = tree["/Names"]
    names = [pdf_string(n) for n in pairs[0::2]]
    if names != sorted(names, key=lambda n: n.encode("latin-1")):
        problems.append(f"the name tree is not sorted: {names}")
    for name, target in zip(names, pairs[1::2]):
        destination = doc.get(target)
        array = destination.get("/D") if isinstance(destination, dict) else destination
        if not array or array[0] not in doc.pages:
            problems.append(f"destination {name!r} reaches no page: {destination}")
    return set(names)


def links(doc):
    """Every annotation of every page, with the object it stands in."""
    for page in doc.pages:
        for ref in doc.get(page).get("/Annots", []) or []:
            yield doc.get(ref)


def check_links(doc, names, problems):
    """Each link's target: a name in the tree, a web address, or a file specification naming
    a PDF file. Answers what was found of each kind."""
    found = {"name": [], "uri": [], "file": [], "note": []}
    for annotation in links(doc):
        if annotation.get("/Subtype") == "/Text":
            found["note"].append(pdf_string(annotation.get("/Contents", "")))
            continue
        if "/Dest" in annotation:
            name = pdf_string(annotation["/Dest"])
            found["name"].append(name)
            if name not in names:
                problems.append(f"a link to {name!r}, which the name tree lacks")
            continue
        action = doc.get(annotation.get("/A", {})) or {}
        if action.get("/S") == "/URI":
            found["uri"].append(pdf_string(action.get("/URI", "")))
        elif action.get("/S") == "/GoToR":
            spec = doc.get(action.get("/F"))
            file_name = pdf_string(spec.get("/F", "")) if isinstance(spec, dict) else ""
            if not file_name.lower().endswith(".pdf"):
                problems.append(f"a link to a file without its name: {action}")
            found["file"].append((file_name, pdf_string(action["/D"]) if isinstance(action.get("/D"), str) else None))
        else:
            problems.append(f"a link without a target: {annotation}")
    return found


def check_readers(pdf, job, spec, out_dir, log, problems):
    check = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        problems.append(f"qpdf --check: {check.returncode}\n{check.stdout}{check.stderr}")
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, check=True).stdout
    fields = dict(re.findall(r"^(\w+):\s*(.*)$", info, re.M))
    wanted = {INFO_KEYS[k]: v for k, v in spec.items() if k in INFO_KEYS}
    wanted.update({"Producer": "Orvelle Tessar Co.", "Creator": "KEL Version 8.2-BB97"})
    for key, value in wanted.items():
        if fields.get(key) != value:
            problems.append(f"pdfinfo {key}: {fields.get(key)!r}, not {value!r}")
    # Cells stand side by side: the texts are looked for without their blanks.
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, check=True).stdout.decode("latin-1")
    flat = "".join(text.split())
    for t in expected_texts(job):
        if "".join(t.split()) not in flat:
            problems.append(f"pdftotext does not find {t!r}")
    for old in out_dir.glob("render-*.png"):
        old.unlink()
    subprocess.run(GS + ["-sDEVICE=png16m", "-r30", f"-sOutputFile={out_dir}/render-%03d.png", str(pdf)], check=True)
    rendered = len(list(out_dir.glob("render-*.png")))
    if rendered != int(fields.get("Pages", -1)):
        problems.append(f"ghostscript rendered {rendered} pages of {fields.get('Pages')}")
    problems += printed_page_problems(pdf, job)
    # The closing note counts the pages the file holds.
    noted = pages_noted(log, "PDF")
    if noted != int(fields.get("Pages", -1)):
        problems.append(f"the closing note gives {noted!r} pages, pdfinfo {fields.get('Pages')}")


def long_job(out_dir):
    """A title, a flyover note and a web address of 5,000 bytes each."""
    long = {"label": "L" * 4990 + "(end)", "note": "N" * 4990 + "(end)",
            "url": "http://example.org/" + "u" * 4976 + "(end)"}
    style = {"templates": {"Styles.Long": {
        "Body": {"leftmargin": "0.5in"},
        "Header": {"url": long["url"]},
        "Data": {"flyover": long["note"]},
        "SystemTitle": {"font_size": "13pt"}, "SystemFooter": {"font_size": "9pt"},
        "ProcTitle": {"font_size": "11pt"}, "PageNo": {"font_size": "8pt"},
        "BodyDate": {"font_size": "8pt"}, "ByLine": {"font_size": "10pt"}}}}
    job = {"options": {"GENERIC": True}, "styles": ["long_style.json"],
           "destinations": [{"name": "PDF", "file": "long.pdf", "style": "Long", "title": long["label"]}],
           "procedures": [{"name": "LONG", "output": [
               {"kind": "table", "name": "T", "label": long["label"],
                "columns": [{"header": "H"}], "rows": [["v"]]}]}]}
    folder = out_dir.parent / f"{out_dir.name}_job"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "long_style.json").write_text(json.dumps(style))
    (folder / "long.json").write_text(json.dumps(job))
    return folder / "long.json", long


def main():
    kelhost, out_dir, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    case = sys.argv[4] if len(sys.argv) > 4 else "sample"
    long = None
    if case == "long":
        job_path, long = long_job(out_dir)
    job = json.loads(job_path.read_text())
    log = run_job(kelhost, out_dir, job_path)
    spec = next(d for d in job["destinations"] if d["name"] == "PDF")
    pdf = out_dir / spec["file"]
    problems = []
    check_readers(pdf, job, spec, out_dir, log, problems)
    doc = Document(pdf)
    check_outline(doc, job, problems)
    names = destination_names(doc, problems)
    found = check_links(doc, names, problems)
    if case == "links":
        # Each kind of link the job's style asks for, with its text whole.
        if not found["uri"] or set(found["uri"]) != {"http://example.org/report(1).html"}:
            problems.append(f"web links: {found['uri']}")
        if not found["file"] or set(found["file"]) != {("other.pdf", "Part2")}:
            problems.append(f"links to another file: {found['file']}")
        if not found["name"] or set(found["name"]) != {"dest2"}:
            problems.append(f"links to a table's anchor: {found['name']}")
        if not found["note"] or set(found["note"]) != {"A value (see the note) \\ here"}:
            problems.append(f"notes: {found['note']}")
    if long:
        titles = [item["title"] for p in doc.json["outlines"] for item in p["kids"]]
        for key, values in (("label", titles), ("note", found["note"]), ("url", found["uri"])):
            if not values or set(values) != {long[key]}:
                problems.append(f"the long {key} does not come whole: {[v[-20:] for v in values]}")
    fail(problems)


if __name__ == "__main__":
    main()
