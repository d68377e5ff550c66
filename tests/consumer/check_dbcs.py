"""A PDF written in a double-byte session (the DOUBLE_BYTE option) in a double-byte font (a
small AFM of the tests' own in the job's catalogs, not a base font): its text is drawn in a
face of the system's for Japanese, embedded as a subset Type 0 font, so qpdf --check passes
without a warning, pdffonts lists the face embedded and subset, pdftotext reads every text
back in Japanese, no text is left as Shift_JIS bytes in a one-byte font, and right-justified
numbers end within 0.5 pt of their column's right edge (where the column's header ends too)
because the texts are measured with the face's widths that draw them. Without the option the
same job measures the texts in their own faces as well, and the two tables part.
Usage: check_dbcs.py KELHOST OUT_DIR."""
import html
import json
import pathlib
import re
import subprocess
import sys
import zlib

from check_postscript import fail
from kelrun import run_kelhost

AFM = ["StartFontMetrics 4.1", "FontName KelMincho-Light", "FamilyName KelMincho", "IsBaseFont false",
       "IsFixedPitch true", "FontBBox -80 -147 1000 853", "CapHeight 700", "Ascender 853", "Descender -147",
       "StartCharMetrics 97"]
AFM += [f"C {c} ; WX 400 ; N c{c} ; B 0 0 400 700 ;" for c in range(32, 127)]
AFM += ["CH <889F> ; WX 1000 ; N a889f ; B 0 -120 1000 840 ;", "CH <8140> ; WX 1000 ; N space2 ; B 0 0 0 0 ;",
        "EndCharMetrics", "EndFontMetrics"]

FONT_KEY = "CORE\\PRINTING\\PRINTERS\\PDF\\PRINTER SETUP\\FONTS\\Mincho"
REGISTRY = {
    FONT_KEY: {"Type": 0, "Family": 1, "Width": 2},
    FONT_KEY + "\\WEIGHTS": {"Normal": 4, "Bold": 9},
    FONT_KEY + "\\STYLES": {"Regular": 1},
    FONT_KEY + "\\CHARACTER SETS\\Western": {"ID": 1, "Code": "ISOLatin1"},
    FONT_KEY + "\\CODE\\104": {"Metrics": "MINCHO"},
    FONT_KEY + "\\CODE\\109": {"Metrics": "MINCHO"},
}
ELEMENTS = ["Container", "Header", "RowHeader", "Data", "SystemTitle", "SystemFooter", "PageNo", "BodyDate",
            "Table", "ProcTitle"]

# The Japanese table and an ASCII twin of it.
JAPANESE = {"title": "売上表 Sales", "columns": ["地域", "売上高"], "rows": [["東京", 120], ["大阪府", 85]]}
TWIN = {"title": "ABCDEF Sales", "columns": ["ABCD", "EFGHIJ"], "rows": [["KLMN", 120], ["OPQRST", 85]]}
# A second byte that is a backslash in Shift_JIS ("表" is 0x95 0x5C).
BACKSLASH_TEXT = "表"


def write_catalog(root):
    member = root / "kelhelp" / "coreprn" / "mincho.psl"
    member.parent.mkdir(parents=True, exist_ok=True)
    body = b"KELCAT 1\n"
    for line in AFM:
        data = line.encode()
        body += b"1 %d\n" % len(data) + data + b"\n"
    member.write_bytes(body)


def job(case_dir, double_byte):
    style = case_dir / "style.json"
    style.write_text(json.dumps({"templates": {"Styles.Mincho": {
        e: {"font_face": "Mincho", "font_size": "10pt"} for e in ELEMENTS}}}))

    def table(name, spec):
        return {"kind": "table", "name": name, "titles": [spec["title"]],
                "columns": [{"header": spec["columns"][0]},
                            {"header": spec["columns"][1], "type": "numeric", "format": "5"}],
                "rows": spec["rows"]}

    options = {"GENERIC": True}
    if double_byte:
        options["DOUBLE_BYTE"] = "Shift_JIS"
    path = case_dir / "job.json"
    path.write_text(json.dumps({
        "options": options, "catalogs": str(case_dir / "catalogs"), "registry": REGISTRY,
        "styles": [str(style)],
        "destinations": [{"name": "PDF", "file": "dbcs.pdf", "style": "Mincho"}],
        "procedures": [
            {"name": "JAPANESE", "output": [table("J", JAPANESE)]},
            {"name": "TWIN", "output": [table("T", TWIN)]},
            {"name": "BACKSLASH", "output": [{"kind": "table", "name": "B", "columns": [{"header": BACKSLASH_TEXT}],
                                              "rows": [["x"]]}]},
        ]}, ensure_ascii=False), encoding="utf-8")
    return path


def unescape(literal):
    """The bytes of a PDF literal string's body."""
    out = bytearray()
    i = 0
    while i < len(literal):
        b = literal[i]
        if b == 0x5C:
            nxt = literal[i + 1:i + 4]
            m = re.match(rb"[0-7]{1,3}", nxt)
            if m:
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
                continue
            out.append(literal[i + 1])
            i += 2
            continue
        out.append(b)
        i += 1
    return bytes(out)


def drawn_texts(pdf):
    """(bytes, x, y) of every text object of every page, in drawing order."""
    data = pdf.read_bytes()
    texts = []
    for m in re.finditer(rb"/Length (\d+)[^>]*>>\s*stream\r?\n", data):
        raw = data[m.end():m.end() + int(m.group(1))]
        try:
            content = zlib.decompress(raw)
        except zlib.error:
            content = raw
        for t in re.finditer(rb"([-\d.]+) ([-\d.]+) Td \(((?:\\.|[^\\)])*)\)Tj", content, re.S):
            texts.append((unescape(t.group(3)), float(t.group(1)), float(t.group(2))))
    return texts


def twins(spec):
    return [spec["title"], spec["columns"][0], spec["columns"][1]] + [r[0] for r in spec["rows"]]


def word_ends(pdf, page):
    """The right end of each word pdftotext finds on a page (from 1), by the word."""
    shown = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-bbox", str(pdf), "-"],
                           capture_output=True, text=True, check=True).stdout
    return {html.unescape(text): float(x_max) for x_max, text in
            re.findall(r'<word xMin="[\d.]+" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', shown)}


def check_session(kelhost, out_dir, problems):
    case_dir = out_dir / "session"
    case_dir.mkdir(parents=True, exist_ok=True)
    write_catalog(case_dir / "catalogs")
    run_kelhost(kelhost, case_dir / "out", job(case_dir, True))
    pdf = case_dir / "out" / "dbcs.pdf"
    check = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        problems.append(f"qpdf --check: {check.returncode}\n{check.stdout}{check.stderr}")
    fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
    faces = [line.split() for line in fonts.splitlines()[2:] if "CID TrueType" in line]
    if not faces or any(not re.fullmatch(r"[A-Z]{6}\+\S+", f[0]) or f[-5:-2] != ["yes", "yes", "yes"]
                        for f in faces):
        problems.append(f"pdffonts does not list the faces embedded, subset and mapped:\n{fonts}")
    # No text is left as the Shift_JIS bytes of a one-byte font.
    drawn = {t for t, _, _ in drawn_texts(pdf)}
    for t in twins(JAPANESE) + [BACKSLASH_TEXT]:
        for form in ("shift_jis", "utf-8"):
            if t.encode(form) in drawn:
                problems.append(f"{t!r} is drawn as its {form} bytes")
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", "-layout", str(pdf), "-"], capture_output=True,
                          check=True).stdout.decode("utf-8")
    flat = " ".join(text.split())
    for words in twins(JAPANESE) + twins(TWIN) + ["120", "85", BACKSLASH_TEXT]:
        if words not in flat:
            problems.append(f"pdftotext does not read {words!r} back: {flat[:300]!r}")
    # The numeric column's header and numbers are right-justified: each ends at the column's
    # right edge, where the widest of them ends.
    for page, spec in ((1, JAPANESE), (2, TWIN)):
        ends = word_ends(pdf, page)
        column = [spec["columns"][1]] + [str(r[1]) for r in spec["rows"]]
        found = {w: ends.get(w) for w in column}
        if None in found.values():
            problems.append(f"page {page}: the numeric column's words are not all found: {found} in {ends}")
        elif max(found.values()) - min(found.values()) > 0.5:
            problems.append(f"page {page}: the right-justified column ends at {found}, not within 0.5 pt")
    for old in case_dir.glob("page-*.png"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "100", "-png", str(pdf), str(case_dir / "page")], check=True)


def check_single_byte(kelhost, out_dir, problems):
    """Without the option the double-byte font is measured from its widths: the UTF-8 texts are
    longer than their twins, so the columns part."""
    case_dir = out_dir / "single"
    case_dir.mkdir(parents=True, exist_ok=True)
    write_catalog(case_dir / "catalogs")
    run_kelhost(kelhost, case_dir / "out", job(case_dir, False))
    texts = drawn_texts(case_dir / "out" / "dbcs.pdf")
    numbers = [x for t, x, _ in texts if t == b"120"]
    if len(numbers) != 2 or abs(numbers[0] - numbers[1]) < 0.01:
        problems.append(f"without the option the numbers of the two tables stand at {numbers}: "
                        "the UTF-8 texts measured like their twins")


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    problems = []
    check_session(kelhost, out_dir, problems)
    check_single_byte(kelhost, out_dir, problems)
    fail(problems)
    print("double-byte PDF: checked")


if __name__ == "__main__":
    main()
