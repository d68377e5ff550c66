"""The printed destinations' fonts and characters, read back by their consumers: a style's
font list gives the first face the printer has (pdffonts on the PDF, the font selections of
the PostScript and the PCL); typographic characters of the Windows code page print as
themselves (pdftotext on the PDF and on ghostscript's PDF of the PostScript, the PCL
decoder), the ASCII apostrophe, hyphen-minus and grave print and measure as themselves (a
right-justified negative number ends where the positive ones do), characters beyond the code
page print in a face of the system's (PDF, PS, PCL) or as "?" with one note a file giving their count;
and
the document information and bookmark texts beyond ASCII reach a PDF reader whole.
Usage: check_fonts.py KELHOST OUT_DIR GLYPH_BITMAPS (the tests' rasteriser of the PCL's glyphs)."""
import html
import json
import pathlib
import re
import subprocess
import sys

from check_postscript import GS, fail
from kelrun import run_kelhost

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402
from pcl_glyphs import GlyphReader  # noqa: E402

# (font_face of the whole style, font_style, the faces the PDF's fonts must be, PCL typefaces)
FACE_CASES = [
    ("Arial, Helvetica, sans-serif", "roman", {"Helvetica", "Helvetica-Bold"}, {"24580"}),
    ("Helvetica", "roman", {"Helvetica", "Helvetica-Bold"}, {"24580"}),
    ("Times New Roman, Times, serif", "roman", {"Times-Roman", "Times-Bold"}, {"25093"}),
    ("Courier New, Courier, monospace", "roman", {"Courier", "Courier-Bold"}, {"4099"}),
    ("sans-serif-unknown, Times", "italic", {"Times-Italic", "Times-BoldItalic"}, {"25093"}),
    ("Arial", "italic", {"Helvetica-Oblique", "Helvetica-BoldOblique"}, {"24580"}),
]

SHOWN = "\u201cQuoted\u201d \u2013 en \u2014 em \u20ac5 \u2022 dot\u2026 Mark\u2122"
UNSHOWN = ["\u2265", "\u2264", "\u03b1", "\u4e2d"]
# The destinations that draw characters beyond their code page in the system's faces.
EVERY_CHARACTER = {"PDF", "PS", "PCL"}
TITLE = SHOWN + " " + " ".join(UNSHOWN)
INFO_TITLE = "\u03a3\u03cd\u03bd\u03bf\u03c8\u03b7 cafe\u0301"  # a decomposed accent
INFO_READ = "\u03a3\u03cd\u03bd\u03bf\u03c8\u03b7 caf\u00e9"
BOOKMARK = "\u0413\u0440\u0443\u043f\u043f\u0430 1"


def style_file(path, face, font_style):
    path.write_text(json.dumps({"templates": {"Styles.Faces": {
        "Container": {"font_face": face, "font_style": font_style},
        "Header": {"parent": "Container", "font_weight": "bold"},
        "Data": {"parent": "Container"},
        "SystemTitle": {"parent": "Container", "font_weight": "bold"},
        "PageNo": {"parent": "Container"},
        "BodyDate": {"parent": "Container"},
    }}}))


def job(out_dir, styles, destinations, title="Faces"):
    path = out_dir / "job.json"
    path.write_text(json.dumps({
        "options": {"GENERIC": True},
        "styles": styles,
        "titles": [title],
        "destinations": destinations,
        "procedures": [{"name": "P", "output": [
            {"kind": "table", "name": "T", "label": BOOKMARK,
             "columns": [{"header": "Name"}, {"header": "Value", "type": "numeric", "format": "5.1"}],
             "rows": [["alpha", 1.5], ["beta\u2019s", 2.5]]}]}],
    }))
    return path


def pdf_fonts(pdf):
    shown = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
    return {line.split()[0].split("+")[-1] for line in shown.splitlines()[2:] if line.strip()}


def drawn_faces(pdf):
    """The face each text of the (uncompressed) pages is drawn in, by the text."""
    qdf = pdf.with_suffix(".qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", str(pdf), str(qdf)], check=True)
    data = qdf.read_bytes()
    names = dict(re.findall(rb"/BaseFont /([\w-]+)\s+(?:/Encoding /\w+\s+)?/Name /(F\d+)", data))
    faces = {name: face.decode() for face, name in names.items()}
    return {text.decode("latin-1"): faces.get(font)
            for font, text in re.findall(rb"/(F\d+) [\d.]+ Tf [-\d. ]+Td \(([^)]*)\)Tj", data)}


def ps_fonts(ps):
    """The faces the PostScript re-encodes and selects."""
    return {f.decode() for f in re.findall(rb"/([A-Za-z-]+) ISOLatin1 ", ps.read_bytes())}


def pcl_typefaces(pcl):
    return {m.decode() for m in re.findall(rb"\x1b\(s[^T]*?b(\d+)T", pcl.read_bytes())}


def text_of_pdf(pdf):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", str(pdf), "-"], capture_output=True, text=True,
                          check=True).stdout


def ps_to_pdf(ps):
    pdf = ps.with_suffix(".ps.pdf")
    subprocess.run(GS + ["-sDEVICE=pdfwrite", f"-sOutputFile={pdf}", str(ps)], check=True)
    return pdf


def check_faces(kelhost, out_dir, problems):
    for i, (face, font_style, faces, pcl_faces) in enumerate(FACE_CASES):
        case_dir = out_dir / f"face{i}"
        case_dir.mkdir(parents=True, exist_ok=True)
        style_file(case_dir / "style.json", face, font_style)
        path = job(case_dir, [str(case_dir / "style.json")], [
            {"name": "PDF", "file": "f.pdf", "style": "Faces"},
            {"name": "PS", "file": "f.ps", "style": "Faces"},
            {"name": "PCL", "file": "f.pcl", "style": "Faces"}])
        run_kelhost(kelhost, case_dir / "out", path)
        # Exactly the faces the texts are drawn in: the printer's default font (Courier) is
        # not declared in a document that prints nothing in it.
        got = pdf_fonts(case_dir / "out" / "f.pdf")
        if got != faces:
            problems.append(f"{face!r} {font_style}: the PDF's fonts are {sorted(got)}, not {sorted(faces)}")
        drawn = drawn_faces(case_dir / "out" / "f.pdf")
        wrong = {text: f for text, f in drawn.items() if f not in faces}
        if wrong or "alpha" not in drawn:
            problems.append(f"{face!r} {font_style}: texts drawn in other faces than {sorted(faces)}: {wrong}")
        got = ps_fonts(case_dir / "out" / "f.ps")
        if not faces <= got:
            problems.append(f"{face!r} {font_style}: the PostScript selects {sorted(got)}, not {sorted(faces)}")
        got = pcl_typefaces(case_dir / "out" / "f.pcl")
        if not pcl_faces <= got:
            problems.append(f"{face!r} {font_style}: the PCL selects typefaces {sorted(got)}, not {sorted(pcl_faces)}")


def replaced_notes_by_destination(log):
    """The counts of the notes of characters printed as "?", by destination: a file's note
    comes just before its closing note ("PDF: 1 page was written")."""
    notes, pending = {}, []
    for line in log.splitlines():
        replaced = re.match(r"NOTE: Neither the printer's fonts nor any face on this machine that the printer can draw "
                            r"from holds these characters, printed as \"\?\" \((\d+) in all\)", line)
        if replaced:
            pending.append(replaced.group(1))
        closing = re.match(r"NOTE: (\w+): \d+ pages? (?:was|were) written", line)
        if closing:
            notes[closing.group(1)] = pending
            pending = []
    return notes


def check_characters(kelhost, out_dir, problems, glyph_bitmaps):
    case_dir = out_dir / "characters"
    case_dir.mkdir(parents=True, exist_ok=True)
    path = job(case_dir, [], [
        {"name": "PDF", "file": "c.pdf", "title": INFO_TITLE, "author": BOOKMARK},
        {"name": "PS", "file": "c.ps", "title": INFO_TITLE, "pdfmark": True},
        {"name": "PCL", "file": "c.pcl"}], title=TITLE)
    log = run_kelhost(kelhost, case_dir / "out", path)
    pdf = case_dir / "out" / "c.pdf"
    ps_pdf = ps_to_pdf(case_dir / "out" / "c.ps")
    # The PCL's soft-font characters read as the characters whose glyphs their bitmaps are.
    pcl = Job((case_dir / "out" / "c.pcl").read_bytes(), GlyphReader(glyph_bitmaps, [TITLE]))
    pcl_text = " ".join(t[2] for page in pcl.pages for t in page.texts)
    readings = {"PDF": text_of_pdf(pdf), "PS": text_of_pdf(ps_pdf), "PCL": pcl_text}
    notes = replaced_notes_by_destination(log)
    for name, text in readings.items():
        flat = " ".join(text.split())
        # Each character beyond the code page is drawn in a face of the system's, or is one
        # "?" where it stood, with one note a file counting the four of the one title.
        every = name in EVERY_CHARACTER
        if SHOWN + " " + (" ".join(UNSHOWN) if every else "? ? ? ?") not in flat:
            problems.append(f"{name}: the title reads {flat[:200]!r}")
        if "beta\u2019s" not in flat:
            problems.append(f"{name}: the right single quote is lost: {flat[:200]!r}")
        if notes.get(name, []) != ([] if every else ["4"]):
            problems.append(f"{name}: the notes of characters printed as \"?\" are {notes.get(name)}:\n{log}")
    info = subprocess.run(["pdfinfo", "-enc", "UTF-8", str(pdf)], capture_output=True, text=True,
                          check=True).stdout
    for key, value in (("Title", INFO_READ), ("Author", BOOKMARK)):
        if not re.search(rf"^{key}:\s+{re.escape(value)}$", info, re.M):
            problems.append(f"PDF: pdfinfo's {key} is not {value!r}:\n{info}")
    info = subprocess.run(["pdfinfo", "-enc", "UTF-8", str(ps_pdf)], capture_output=True, text=True,
                          check=True).stdout
    if not re.search(rf"^Title:\s+{re.escape(INFO_READ)}$", info, re.M):
        problems.append(f"PS: pdfinfo's Title of the converted PostScript is not {INFO_READ!r}:\n{info}")
    outline = subprocess.run(["qpdf", "--json=2", str(ps_pdf)], capture_output=True, text=True,
                             check=True).stdout
    titles = [v["value"]["/Title"] for v in json.loads(outline)["qpdf"][1].values()
              if isinstance(v.get("value"), dict) and "/Title" in v["value"] and "/Parent" in v["value"]]
    if f"u:{BOOKMARK}" not in titles:
        problems.append(f"PS: the converted PostScript's bookmarks are {titles}, not {BOOKMARK!r}")


def word_boxes(pdf):
    """(text, xMax) of each word pdftotext finds, in reading order."""
    shown = subprocess.run(["pdftotext", "-bbox-layout", str(pdf), "-"], capture_output=True, text=True,
                           check=True).stdout
    return [(html.unescape(text), float(x_max))
            for x_max, text in re.findall(r'<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" '
                                          r'yMax="[\d.]+">([^<]*)</word>', shown)]


# The ASCII apostrophe, hyphen-minus and grave: printed (and measured) as the code page's
# quotesingle, hyphen and grave, so they read back as themselves and a right-justified
# negative number ends where the positive ones do.
ASCII_TEXT = "KEL-001 group's `q`"
ASCII_VALUES = [12.5, -1.5, 345.5, -20.25]


def check_ascii_marks(kelhost, out_dir, problems):
    case_dir = out_dir / "ascii"
    case_dir.mkdir(parents=True, exist_ok=True)
    style_file(case_dir / "style.json", "Arial", "roman")
    path = case_dir / "job.json"
    path.write_text(json.dumps({
        "options": {"GENERIC": True},
        "styles": [str(case_dir / "style.json")],
        "titles": [ASCII_TEXT],
        "destinations": [{"name": "PDF", "file": "a.pdf", "style": "Faces"},
                         {"name": "PS", "file": "a.ps", "style": "Faces"},
                         {"name": "PCL", "file": "a.pcl", "style": "Faces"}],
        "procedures": [{"name": "P", "output": [
            {"kind": "table", "name": "T",
             "columns": [{"header": "Value", "type": "numeric", "format": "8.2"}],
             "rows": [[v] for v in ASCII_VALUES]}]}],
    }))
    run_kelhost(kelhost, case_dir / "out", path)
    pcl = Job((case_dir / "out" / "a.pcl").read_bytes())
    pdfs = {"PDF": case_dir / "out" / "a.pdf", "PS": ps_to_pdf(case_dir / "out" / "a.ps")}
    readings = {name: text_of_pdf(pdf) for name, pdf in pdfs.items()}
    readings["PCL"] = " ".join(t[2] for page in pcl.pages for t in page.texts)
    for name, text in readings.items():
        if ASCII_TEXT not in " ".join(text.split()):
            problems.append(f"{name}: {ASCII_TEXT!r} reads back as {' '.join(text.split())[:200]!r}")
    for name, pdf in pdfs.items():
        words = word_boxes(pdf)
        ends = {text: x for text, x in words if text in ("12.50", "-1.50", "345.50", "-20.25")}
        if len(ends) != 4:
            problems.append(f"{name}: the values' words are {words}")
        elif max(ends.values()) - min(ends.values()) > 0.5:
            problems.append(f"{name}: the right-justified values end at different places: {ends}")


# (a graph text's font, the face it must be printed in)
GRAPH_FACES = [("Arial", "Helvetica"), ("Times New Roman", "Times-Roman"),
               ("Courier New", "Courier"), ("Helv", "Helvetica"), ("Zzz", "Courier")]


def check_graph_faces(kelhost, out_dir, problems):
    """A graph's texts are printed in the family their font names, as a table's are."""
    case_dir = out_dir / "graph"
    case_dir.mkdir(parents=True, exist_ok=True)
    elements = [{"shape": "text", "points": [10, 90 - 15 * i], "text": f"Text{i}", "height": 5, "font": font}
                for i, (font, _) in enumerate(GRAPH_FACES)]
    path = case_dir / "job.json"
    path.write_text(json.dumps({
        "options": {"GENERIC": True},
        "destinations": [{"name": "PDF", "file": "g.pdf"}, {"name": "PS", "file": "g.ps"}],
        "procedures": [{"name": "P", "output": [
            {"kind": "graph", "name": "GFACES", "width": 5, "height": 4, "elements": elements}]}],
    }))
    run_kelhost(kelhost, case_dir / "out", path)
    for name, pdf in (("PDF", case_dir / "out" / "g.pdf"), ("PS", ps_to_pdf(case_dir / "out" / "g.ps"))):
        shown = subprocess.run(["pdftotext", "-bbox", str(pdf), "-"], capture_output=True, text=True,
                               check=True).stdout
        faces = pdf_fonts(pdf)
        for i, (font, face) in enumerate(GRAPH_FACES):
            if f">Text{i}<" not in shown:
                problems.append(f"{name}: the graph text in {font!r} is not read back")
            if face not in faces:
                problems.append(f"{name}: the graph text in {font!r} is not printed in {face}: fonts {sorted(faces)}")


def main():
    kelhost, out_dir, glyph_bitmaps = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    out_dir.mkdir(parents=True, exist_ok=True)
    problems = []
    check_faces(kelhost, out_dir, problems)
    check_characters(kelhost, out_dir, problems, glyph_bitmaps)
    check_ascii_marks(kelhost, out_dir, problems)
    check_graph_faces(kelhost, out_dir, problems)
    fail(problems)


if __name__ == "__main__":
    main()
