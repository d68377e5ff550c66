"""The mixed-script job (symbols beyond the code page, Greek, Cyrillic, combining marks, CJK,
Arabic) through PS with pdfmarks, read back as a reader would:
- ghostscript prints the PostScript without an error, and no character is noted as printed "?";
- ps2pdf, then pdftotext -bbox-layout: every cell's words stand in its row, in the order the
  columns give them, each column's cells starting at its left edge or, right-justified, ending
  within 0.5 pt of its header's end; the titles and footnote read back whole; the outline that the
  pdfmarks make holds the procedure and the table;
- each page defines every fallback font it shows (a page stands on its own), and each font's
  sfnts strings hold an even number of bytes under 65,535, ending at a table's or a glyph's end.
A second job of 120 rows, a word of another script in each, spans pages and reads back whole.
The job through a language level 1 printer keeps its "?" and note. The job's page is rendered
to PNG beside its PDF to be looked at.
Usage: check_mixed_scripts.py KELHOST OUT_DIR JOB"""
import base64
import html
import json
import pathlib
import re
import struct
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from check_mixed_pdf import is_rtl, plain  # noqa: E402
from kelrun import pages_noted, run_kelhost  # noqa: E402

GS = ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER"]
WORD = re.compile(r'<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>')


def visual_words(text):
    """A text's words as pdftotext gives them: left to right on the page, a right-to-left
    text's words (and their letters) turned around."""
    text = plain(text)
    if is_rtl(text):
        text = text[::-1]
    return text.split()


def page_words(pdf):
    """Per page, (text, left, top, right, bottom) of each word pdftotext -bbox-layout finds."""
    shown = subprocess.run(["pdftotext", "-enc", "UTF-8", "-bbox-layout", str(pdf), "-"], capture_output=True,
                           text=True, check=True).stdout
    return [[(plain(html.unescape(t)), float(x0), float(y0), float(x1), float(y1))
             for x0, y0, x1, y1, t in WORD.findall(page)] for page in shown.split("<page ")[1:]]


def shown(column, value):
    """A cell's value as the column shows it."""
    form = column.get("format", "")
    if isinstance(value, (int, float)) and "." in form:
        return f"{value:.{form.split('.')[1]}f}"
    return str(value)


def row_words(words, label):
    """The words of the row whose first cell is the label, left to right."""
    first = [w for w in words if w[0] == label]
    if len(first) != 1:
        return None
    top, bottom = first[0][2], first[0][4]
    middle = [w for w in words if top - 2 < (w[2] + w[4]) / 2 < bottom + 2]
    return sorted(middle, key=lambda w: w[1])


def print_and_read(kelhost, out_dir, job_path, ps_name, problems):
    """Runs the job, prints its PostScript with ghostscript and makes its PDF: the PDF's path."""
    log = run_kelhost(kelhost, out_dir, job_path)
    if "printed as" in log:
        problems.append(f"characters noted as printed \"?\":\n{log}")
    ps = out_dir / ps_name
    printed = subprocess.run(GS + ["-sDEVICE=nullpage", str(ps)], capture_output=True, text=True)
    if printed.returncode != 0 or "Error" in printed.stdout + printed.stderr:
        problems.append(f"ghostscript fails on {ps_name} ({printed.returncode}):\n"
                        f"{printed.stdout}{printed.stderr}"[:2000])
    pdf = out_dir / (ps.stem + ".pdf")
    subprocess.run(["ps2pdf", str(ps), str(pdf)], check=True)
    pages = len(page_words(pdf))
    if pages_noted(log, "PS") != pages:
        problems.append(f"the closing note gives {pages_noted(log, 'PS')!r} pages; the PDF has {pages}")
    problems += font_problems(ps)
    return pdf


def glyph_ends(font):
    """Where a glyph may end in a TrueType file: every table's end and each glyph's."""
    count = struct.unpack(">H", font[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        tables[tag.decode("latin-1")] = (offset, length)
    ends = {offset + ((length + 3) & ~3) for offset, length in tables.values()}
    glyf, head, loca, maxp = (tables[t][0] for t in ("glyf", "head", "loca", "maxp"))
    glyphs = struct.unpack(">H", font[maxp + 4:maxp + 6])[0]
    long_offsets = struct.unpack(">h", font[head + 50:head + 52])[0]
    for g in range(glyphs + 1):
        if long_offsets:
            ends.add(glyf + struct.unpack(">I", font[loca + 4 * g:loca + 4 * g + 4])[0])
        else:
            ends.add(glyf + 2 * struct.unpack(">H", font[loca + 2 * g:loca + 2 * g + 2])[0])
    return ends


def font_problems(ps):
    """Each page defines the fallback fonts it shows; every font's sfnts strings keep Type 42's
    rules."""
    problems = []
    text = ps.read_text(encoding="latin-1")
    pages = text.split("%%Page: ")[1:]
    defined_anywhere = set()
    for number, page in enumerate(pages, 1):
        defined = set(re.findall(r"%%BeginResource: font (\S+)", page))
        defined_anywhere |= defined
        shown = set(re.findall(r"/(\S+-K\d+) [\d.]+ SF", page))
        if shown - defined:
            problems.append(f"page {number} shows fonts it does not define: {sorted(shown - defined)}")
    if not defined_anywhere:
        problems.append(f"{ps.name} defines no fallback font")
    for name, body in re.findall(r"%%BeginResource: font (\S+)\n(.*?)%%EndResource", text, re.S):
        strings = [base64.a85decode(re.sub(r"\s", "", s))
                   for s in re.findall(r"<~(.*?)~>", body.split("/sfnts [", 1)[1], re.S)]
        font = b"".join(strings)
        ends = glyph_ends(font)
        at = 0
        for s in strings:
            at += len(s)
            if len(s) % 2 or len(s) >= 65535 or at not in ends:
                problems.append(f"{name}: an sfnts string of {len(s)} bytes ends at {at}, "
                                "no table's or glyph's end")
        if "/FontType 42 def" not in body:
            problems.append(f"{name} is no Type 42 font")
    return problems


def check_table(job, pdf, problems):
    table = job["procedures"][0]["output"][0]
    columns = table["columns"]
    words = page_words(pdf)[0]
    header = row_words(words, columns[0]["header"])
    if not header:
        problems.append("the table's header row is not found")
        return
    by_text = {w[0]: w for w in header}
    for row in table["rows"]:
        cells = [shown(column, v) for column, v in zip(columns, row)]
        found = row_words(words, cells[0])
        expected = [w for cell in cells for w in visual_words(cell)]
        if found is None or [w[0] for w in found] != expected:
            problems.append(f"row {cells[0]}: read {[w[0] for w in found or []]}, expected {expected}")
            continue
        at = 0
        for column, cell in zip(columns, cells):
            own = found[at:at + len(visual_words(cell))]
            at += len(own)
            right = column.get("justify", "R" if column.get("type") == "numeric" else "L") == "R"
            edge = by_text.get(visual_words(column["header"])[-1 if right else 0])
            if edge is None:
                problems.append(f"the header {column['header']!r} is not found")
                continue
            if right and abs(own[-1][3] - edge[3]) > 0.5:
                problems.append(f"{cell!r} ends at {own[-1][3]:.2f}, its column at {edge[3]:.2f}")
            if not right and abs(own[0][1] - edge[1]) > 0.5:
                problems.append(f"{cell!r} starts at {own[0][1]:.2f}, its column at {edge[1]:.2f}")
    flat = " ".join(w[0] for w in words)
    for line in job["titles"] + job["footnotes"] + table.get("titles", []):
        # A right-to-left word inside a left-to-right line reads turned around, in its place.
        wanted = " ".join(w[::-1] if is_rtl(w) else w for w in plain(line).split())
        if wanted not in flat:
            problems.append(f"the line {line!r} is not read back: {flat!r}")


def check_outline(job, pdf, problems):
    shown = subprocess.run(["qpdf", "--json", "--json-key=outlines", str(pdf)],
                           capture_output=True, text=True, check=True).stdout
    titles = []

    def walk(items):
        for item in items:
            titles.append(item["title"])
            walk(item.get("kids", []))

    walk(json.loads(shown).get("outlines", []))
    procedure = job["procedures"][0]
    for wanted in (procedure["name"], procedure["output"][0]["label"]):
        if wanted not in titles:
            problems.append(f"the outline {titles} lacks {wanted!r}")


def check_long(kelhost, out_dir, problems):
    words = ["λόγος", "ёлка", "東京", "注記", "Ωμέγα", "≥", "q\u0303"]
    rows = [[f"Row{r:03d}", words[r % len(words)]] for r in range(120)]
    job = {"options": {"GENERIC": True},
           "destinations": [{"name": "PS", "file": "long.ps"}],
           "procedures": [{"name": "PRINT", "output": [{
               "kind": "table", "name": "Long",
               "columns": [{"header": "Row"}, {"header": "Word", "justify": "R"}], "rows": rows}]}]}
    out_dir.mkdir(parents=True, exist_ok=True)
    job_path = out_dir.parent / "long.json"
    job_path.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    pdf = print_and_read(kelhost, out_dir, job_path, "long.ps", problems)
    pages = page_words(pdf)
    if len(pages) < 2:
        problems.append(f"the long table takes {len(pages)} page(s); pages are what it checks")
    for name, word in rows:
        found = [row_words(page, name) for page in pages if row_words(page, name)]
        if len(found) != 1 or [w[0] for w in found[0]] != [name, word]:
            problems.append(f"{name}: read {found}, expected {[name, word]}")


def check_level_1(kelhost, out_dir, job, problems):
    """A language level 1 printer reads no Type 42 font: the job prints as before, each
    character beyond the code page a "?" that the note counts, and ghostscript prints it."""
    job = dict(job, destinations=[{"name": "PS", "file": "level1.ps"}],
               registry={"CORE\\PRINTING\\PRINTERS\\POSTSCRIPT\\ADVANCED": {"Language Level": 1}})
    out_dir.mkdir(parents=True, exist_ok=True)
    job_path = out_dir.parent / "level1.json"
    job_path.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    log = run_kelhost(kelhost, out_dir, job_path)
    ps = (out_dir / "level1.ps").read_text(encoding="latin-1")
    if "%%LanguageLevel: 1" not in ps or "%%BeginResource: font" in ps or "xyshow" in ps:
        problems.append("the level 1 document defines or shows a fallback font")
    if not re.search(r'NOTE: Neither the printer\'s fonts nor any face on this machine that the printer can draw from '
                     r'holds these characters, printed as "\?" \(\d+ in all\): U\+2264 LESS-THAN OR EQUAL TO, '
                     r'U\+2265 GREATER-THAN OR EQUAL TO, U\+03B1 GREEK SMALL LETTER ALPHA', log):
        problems.append(f"the level 1 document's note of characters printed as \"?\" is missing:\n{log}")
    printed = subprocess.run(GS + ["-sDEVICE=nullpage", str(out_dir / "level1.ps")], capture_output=True, text=True)
    if printed.returncode != 0:
        problems.append(f"ghostscript fails on the level 1 document:\n{printed.stdout}{printed.stderr}"[:2000])


def main():
    kelhost, out_dir, job_path = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    job = json.loads(job_path.read_text(encoding="utf-8"))
    problems = []
    # The job through PS alone, with the pdfmarks that make the PDF's outline.
    job["destinations"] = [{"name": "PS", "file": "mixed_scripts.ps", "pdfmark": True}]
    out_dir.mkdir(parents=True, exist_ok=True)
    ps_job = out_dir / "mixed_scripts.json"
    ps_job.write_text(json.dumps(job, ensure_ascii=False), encoding="utf-8")
    pdf = print_and_read(kelhost, out_dir / "mixed", ps_job, "mixed_scripts.ps", problems)
    check_table(job, pdf, problems)
    check_outline(job, pdf, problems)
    check_long(kelhost, out_dir / "long", problems)
    check_level_1(kelhost, out_dir / "level1", job, problems)
    subprocess.run(["pdftoppm", "-r", "100", "-png", str(pdf), str(out_dir / "page")], check=True)
    if problems:
        sys.exit("\n".join(problems[:40]))
    print(f"mixed scripts through PS: {len(job['procedures'][0]['output'][0]['rows'])} rows and 120 more read back")


if __name__ == "__main__":
    main()
