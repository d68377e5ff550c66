"""Tells which character a downloaded PCL bitmap character shows: the system's TrueType faces
are rasterised (by glyph_bitmaps, through each face's own character map, monochrome at the
soft font's height) for the characters a check expects, and a downloaded bitmap shows each of
them whose glyph in some face is the same bitmap (offsets, size and every row). A shaped form
is known by the presentation form that stands for it in the face's map (an Arabic letter's
initial, medial and final forms, the lam-alef ligature), read back as the letters it stands
for. Several characters may share a bitmap (Latin A, Greek Alpha and Cyrillic A in one face):
the answer is the set of them.

GlyphReader(tool, texts) is a recognise function for pcl_decode.Job."""
import subprocess
import unicodedata

# Where presentation forms stand: their compatibility decomposition is the text they show.
PRESENTATION = list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFEFF))


def true_type_faces():
    listed = subprocess.run(["fc-list", ":fontformat=TrueType", "--format", "%{file}:%{index}\n"],
                            capture_output=True, text=True, check=True).stdout
    return sorted(set(line for line in listed.splitlines() if line))


class GlyphReader:
    def __init__(self, tool, texts):
        characters = set()
        for text in texts:
            for form in ("NFC", "NFD"):
                characters.update(c for c in unicodedata.normalize(form, text) if not c.isspace())
        # The text each code stands for.
        self.meaning = {ord(c): c for c in characters}
        for code in PRESENTATION:
            shown = unicodedata.normalize("NFKC", chr(code))
            if shown != chr(code) and shown and all(c in characters for c in shown):
                self.meaning[code] = shown
        self.tool = tool
        self.faces = true_type_faces()
        self.tables = {}

    def table(self, height):
        """Bitmap key -> the texts whose glyph it is, at a height in quarter dots."""
        if height not in self.tables:
            codes = ",".join(str(c) for c in sorted(self.meaning))
            out = subprocess.run([self.tool, str(height), codes] + self.faces, capture_output=True,
                                 text=True, check=True).stdout
            table = {}
            for line in out.splitlines():
                _, _, code, left, top, width, height_, rows = line.rsplit(" ", 7)
                key = (int(left), int(top), int(width), int(height_), bytes.fromhex(rows))
                table.setdefault(key, set()).add(self.meaning[int(code)])
            self.tables[height] = table
        return self.tables[height]

    def __call__(self, font, character):
        return frozenset(self.table(font.height).get(character.key(), ()))
