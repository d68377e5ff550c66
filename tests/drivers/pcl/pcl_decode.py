#!/usr/bin/env python3
"""A PCL 5 / PJL decoder for the tests, written from the PCL command grammar and the printer's
raster rules (not from the driver): it turns a job into PJL lines, commands, text runs with
their cursor positions, pages, and each page's raster, decompressed in modes 0-3. Anything
malformed raises DecodeError.

Grammar of an escape sequence: ESC, a parameterised character 0x21-0x2F, an optional group
character 0x60-0x7E, then value fields, each an optional sign, decimal digits with an
optional point, and a parameter character: 0x60-0x7E continues the sequence, 0x40-0x5E ends
it. ESC followed by a character 0x30-0x7E is a two-character escape. Data blocks follow the
parameter characters W and V of ESC*b, W of ESC*v and ESC*o, and X of ESC&p.

Raster rules: every row transfer, in any mode, becomes its plane's seed; ESC*r1A (and 0A),
ESC*b#Y and ESC*rC zero the seeds, and ESC*rC sets the compression mode to 0. A plane not
sent in a row is zero. Delta rows (mode 3) replace bytes of the seed.

Soft fonts: a font header (ESC)s#W, bitmap formats 0 and 20) downloads the font of the id of
ESC*c#D; a character descriptor (ESC(s#W, the LaserJet bitmap format, with its continuation
blocks) the character of the code of ESC*c#E. ESC(#X selects a downloaded font by its id; any
selection by characteristics (a symbol set, ESC(s...) or ESC(3@ selects a printer font again.
Text in a soft font is its characters, each placed where the cursor stands and advancing it by
the character's delta X; a code the font lacks is refused. A bitmap has no character: the
reader answers which it shows (recognise, see Job), or the text holds U+FFFD for it. ESC E
deletes the downloaded (temporary) fonts.

usage: pcl_decode.py [--raster] FILE...  prints a summary of each file (pages, texts, raster
rows, with --raster each row's pixels) as JSON; of several files, a list of them, a refused
file's entry naming its fault.
"""
import json
import sys

ESC = 0x1B


class DecodeError(Exception):
    pass


class Command:
    """One parameter of an escape sequence: ESC, the parameterised and group characters, the
    value and the parameter character (upper case), with its data block when it has one."""

    def __init__(self, prefix, value, letter, data=None, at=0, signed=None):
        self.prefix = prefix      # e.g. "*b" (parameterised character and group character)
        self.value = value        # a float, or None for a two-character escape
        self.signed = signed      # "+" or "-" when the value had a sign: a relative value
        self.letter = letter      # the parameter character, upper case
        self.data = data
        self.at = at              # offset of the sequence's ESC in the file

    @property
    def name(self):
        return self.prefix + self.letter

    def integer(self):
        return int(self.value)

    def __repr__(self):
        return f"Command({self.name!r}, {self.value!r})"


DATA_BLOCKS = {"*bW", "*bV", "*vW", "*oW", "&pX", ")sW", "(sW"}


def u16(data, at):
    return int.from_bytes(data[at:at + 2], "big")


def s16(data, at):
    return int.from_bytes(data[at:at + 2], "big", signed=True)


class SoftFont:
    """A downloaded bitmap font: its header's fields and its characters by code."""

    def __init__(self, font_id, header):
        if len(header) < 64:
            raise DecodeError(f"a font header of {len(header)} bytes for font {font_id}")
        size, self.format, self.type = u16(header, 0), header[2], header[3]
        if self.format not in (0, 20) or size > len(header) or size < (68 if self.format == 20 else 64):
            raise DecodeError(f"font {font_id}: header format {self.format} of {size} bytes "
                              f"({len(header)} sent): not a bitmap font header")
        self.id = font_id
        self.baseline = u16(header, 6)
        self.cell = (u16(header, 8), u16(header, 10))
        self.spacing = header[13]
        self.symbol_set = u16(header, 14)
        self.height = u16(header, 18)          # quarter dots
        self.style = header[23] | header[4] << 8
        self.weight = int.from_bytes(header[24:25], "big", signed=True)
        self.name = header[48:64].decode("latin-1").rstrip()
        self.resolution = (u16(header, 64), u16(header, 66)) if self.format == 20 else (300, 300)
        self.characters = {}


class Character:
    """A bitmap character: offsets from the reference point (dots, top upward), size, delta X
    (quarter dots) and its rows, each padded to whole bytes."""

    def __init__(self, descriptor, at):
        if len(descriptor) < 16 or descriptor[0] != 4 or descriptor[1] != 0 or descriptor[2] != 14:
            raise DecodeError(f"a character descriptor that is no LaserJet bitmap one at {at}")
        if descriptor[3] != 1:
            raise DecodeError(f"character class {descriptor[3]} at {at}: only uncompressed bitmaps")
        self.orientation = descriptor[4]
        self.left, self.top = s16(descriptor, 6), s16(descriptor, 8)
        self.width, self.height = u16(descriptor, 10), u16(descriptor, 12)
        self.delta_x = s16(descriptor, 14)
        if not 1 <= self.width <= 16384 or not 1 <= self.height <= 16384:
            raise DecodeError(f"a character of {self.width} x {self.height} dots at {at}")
        self.rows = bytes(descriptor[16:])

    def complete(self):
        return len(self.rows) >= self.height * ((self.width + 7) // 8)

    def key(self):
        """What tells two bitmaps the same: offsets, size and rows."""
        return (self.left, self.top, self.width, self.height,
                self.rows[:self.height * ((self.width + 7) // 8)])


class Placed:
    """A soft-font character printed on a page: where the cursor stood (PCL units), its font
    and code, and what the reader says it shows (None without a reader)."""

    def __init__(self, x, y, font, code, character, shows):
        self.x, self.y = x, y
        self.font, self.code, self.character = font, code, character
        self.shows = shows
        self.advance = 0          # PCL units


def parse_value(text, at):
    """Reads a value field's text (sign, digits, point); answers (value, signed, next)."""
    start = at
    signed = None
    if at < len(text) and text[at] in b"+-":
        signed = chr(text[at])
        at += 1
    digits = at
    while at < len(text) and (0x30 <= text[at] <= 0x39 or text[at] == 0x2E):
        at += 1
    body = text[digits:at].decode("ascii")
    if body.count(".") > 1:
        raise DecodeError(f"value field {text[start:at]!r} at {start}")
    if body in ("", "."):
        if signed is not None:
            raise DecodeError(f"a sign without digits at {start}")
        value = 0.0
    else:
        value = float(body)
    if signed == "-":
        value = -value
    return value, signed, at


def tokens(data):
    """Splits a job into ("pjl", line), ("text", bytes) and ("command", Command) items."""
    at = 0
    n = len(data)
    after_uel = False
    while at < n:
        byte = data[at]
        if after_uel and data.startswith(b"@PJL", at):
            end = data.find(b"\n", at)
            if end < 0:
                raise DecodeError(f"a PJL line without its end at {at}")
            line = data[at:end + 1]
            if any(b < 0x20 and b not in (0x0D, 0x0A) for b in line):
                raise DecodeError(f"a control byte in a PJL line at {at}")
            yield ("pjl", line.rstrip(b"\r\n").decode("latin-1"))
            at = end + 1
            continue
        after_uel = False
        if byte == ESC:
            start = at
            if at + 1 >= n:
                raise DecodeError(f"an escape at the end of the file ({at})")
            first = data[at + 1]
            if 0x30 <= first <= 0x7E:
                yield ("command", Command("", None, chr(first), at=start))
                at += 2
                continue
            if not 0x21 <= first <= 0x2F:
                raise DecodeError(f"escape followed by byte {first} at {at}")
            prefix = chr(first)
            at += 2
            if at < n and 0x60 <= data[at] <= 0x7E:
                prefix += chr(data[at])
                at += 1
            while True:
                value, signed, at = parse_value(data, at)
                if at >= n:
                    raise DecodeError(f"an escape sequence cut off at {start}")
                letter = data[at]
                at += 1
                if 0x60 <= letter <= 0x7E:
                    final = False
                    letter -= 0x20
                elif 0x40 <= letter <= 0x5E:
                    final = True
                else:
                    raise DecodeError(f"byte {letter} where a parameter character belongs at {at - 1}")
                command = Command(prefix, value, chr(letter), at=start, signed=signed)
                if command.name in DATA_BLOCKS:
                    count = int(value)
                    if count < 0 or at + count > n:
                        raise DecodeError(f"a data block of {count} bytes past the end at {start}")
                    command.data = data[at:at + count]
                    at += count
                if prefix == "%" and chr(letter) == "X" and value == -12345:
                    after_uel = True
                yield ("command", command)
                if final:
                    break
            continue
        if byte < 0x20:
            raise DecodeError(f"control byte {byte} outside PJL lines at {at}")
        end = at
        while end < n and data[end] >= 0x20 and data[end] != ESC:
            end += 1
        yield ("text", data[at:end])
        at = end


def decompress(mode, data, seed, width):
    """One plane row from its transfer: answers the new row (the plane's new seed)."""
    if mode == 0:
        row = bytearray(data)
    elif mode == 1:
        if len(data) % 2:
            raise DecodeError("a run-length row of an odd length")
        row = bytearray()
        for i in range(0, len(data), 2):
            row += bytes([data[i + 1]]) * (data[i] + 1)
    elif mode == 2:
        row = bytearray()
        i = 0
        while i < len(data):
            control = data[i]
            i += 1
            if control < 128:
                count = control + 1
                if i + count > len(data):
                    raise DecodeError("a PackBits literal run past the row's data")
                row += data[i:i + count]
                i += count
            elif control > 128:
                if i >= len(data):
                    raise DecodeError("a PackBits repeat run without its byte")
                row += bytes([data[i]]) * (257 - control)
                i += 1
    elif mode == 3:
        row = bytearray(seed)
        position = 0
        i = 0
        while i < len(data):
            command = data[i]
            i += 1
            count = (command >> 5) + 1
            offset = command & 0x1F
            if offset == 31:
                while True:
                    if i >= len(data):
                        raise DecodeError("a delta-row offset cut off")
                    extra = data[i]
                    i += 1
                    offset += extra
                    if extra != 255:
                        break
            position += offset
            if i + count > len(data):
                raise DecodeError("delta-row bytes past the row's data")
            if position + count > width:
                raise DecodeError("a delta row wider than the raster")
            row[position:position + count] = data[i:i + count]
            i += count
            position += count
    else:
        raise DecodeError(f"compression mode {mode}")
    if len(row) > width:
        raise DecodeError(f"a row of {len(row)} bytes in a raster {width} bytes wide")
    return bytes(row) + bytes(width - len(row))


# For each plane, the table that turns the characters "0" and "1" into 0 and the plane's bit.
PLANE_BITS = [bytes.maketrans(b"01", bytes([0, 1 << p])) for p in range(8)]


class Page:
    def __init__(self):
        self.texts = []        # [x, y, text] in PCL units; text in Latin-1
        self.glyphs = []       # Placed soft-font characters, in the order printed
        # What was printed, in its order: (x, y, text) for a printer font's text, a Placed
        # for a soft font's character.
        self.printed = []
        self.rectangles = []   # (x, y, width, height, pattern, value) in PCL units
        self.raster = {}       # dot row -> (dot column, pixel values)

    def marked(self):
        return bool(self.texts or self.glyphs or self.rectangles or any(any(p) for _, p in self.raster.values()))

    def raster_rows(self, as_bytes=False):
        """The rows holding ink, as (row, column, pixels) with trailing zeros dropped."""
        out = []
        for y in sorted(self.raster):
            x, pixels = self.raster[y]
            pixels = bytes(pixels).rstrip(b"\0")
            if pixels:
                out.append((y, x, pixels if as_bytes else list(pixels)))
        return out


class Job:
    """A decoded job: PJL lines, commands in order, and the pages."""

    def __init__(self, data, recognise=None):
        """recognise(font, character) answers what a soft-font character shows: a text that
        stands in the page's texts for it, or any other value (kept with the placed
        character, U+FFFD in the texts); without it every such character is U+FFFD."""
        self.recognise = recognise
        self.fonts = {}           # soft fonts by id
        self.font_id = 0          # ESC*c#D
        self.code = 0             # ESC*c#E
        self.pending = None       # a character whose continuation blocks are to come
        self.soft = None          # the soft font selected, or None for a printer font
        self.pjl = []
        self.commands = []
        self.pages = []
        self.unit = 300           # PCL units an inch
        self.resolution = 75      # raster dots an inch
        self.x = self.y = 0       # cursor, PCL units
        self.page = Page()
        self.raster_open = False
        self.raster_width = None  # pixels, or None: the page's
        self.planes = 1
        self.pixel_bits = 1       # bits a pixel of one plane's row: 8 when indexed by pixel
        self.palettes = []        # pushed (planes, pixel bits)
        self.mode = 0
        self.seeds = {}
        self.row_planes = []
        self.raster_x = self.raster_y = 0  # raster origin, dots
        self.raster_row = 0
        self.last_text = None
        self.decode(data)

    # ---- pages
    def eject(self):
        self.pages.append(self.page)
        self.page = Page()
        self.x = self.y = 0
        self.last_text = None

    def eject_marked(self):
        if self.page.marked():
            self.eject()

    # ---- text
    def show(self, text):
        # The advance of a text is the printer's font business: a text that follows another
        # without a cursor move belongs to the same run.
        if self.last_text is not None:
            self.last_text[2] += text
        else:
            self.last_text = [self.x, self.y, text]
            self.page.texts.append(self.last_text)

    def print_text(self, data):
        text = data.decode(getattr(self, "codec", "latin-1"), errors="replace")
        self.page.printed.append((self.x, self.y, text))
        self.show(text)

    # ---- raster
    def plane_width(self):
        if self.raster_width is None:
            raise DecodeError("raster data without a raster width (ESC*r#S)")
        return (self.raster_width * self.pixel_bits + 7) // 8

    def zero_seeds(self):
        self.seeds = {}

    def transfer(self, command, last):
        if not self.raster_open:
            raise DecodeError(f"raster data outside a raster block at {command.at}")
        plane = len(self.row_planes)
        if plane >= self.planes and self.planes > 1:
            raise DecodeError(f"more planes than the {self.planes} configured at {command.at}")
        width = self.plane_width()
        seed = self.seeds.get(plane, bytes(width))
        row = decompress(self.mode, command.data, seed, width)
        self.seeds[plane] = row
        self.row_planes.append(row)
        if last:
            self.end_row()

    def end_row(self):
        width = self.raster_width
        if self.pixel_bits == 8:
            pixels = bytes(self.row_planes[0][:width])
        else:
            # Each plane's bits as a byte a pixel holding the plane's bit, the planes OR-ed.
            value = 0
            for plane, row in enumerate(self.row_planes):
                bits = format(int.from_bytes(row, "big"), f"0{8 * len(row)}b")[:width]
                value |= int.from_bytes(bits.encode().translate(PLANE_BITS[plane]), "big")
            pixels = value.to_bytes(width, "big")
        for plane in range(len(self.row_planes), self.planes):
            self.seeds[plane] = bytes(self.plane_width())
        self.paint(self.raster_y + self.raster_row, self.raster_x, pixels)
        self.raster_row += 1
        self.row_planes = []

    def paint(self, y, x, pixels):
        # Raster is source-transparent: index 0 (white) leaves what an earlier raster put there.
        if y not in self.page.raster:
            self.page.raster[y] = (x, pixels)
            return
        x0, old = self.page.raster[y]
        start = min(x0, x)
        end = max(x0 + len(old), x + len(pixels))
        row = bytearray(end - start)
        row[x0 - start:x0 - start + len(old)] = old
        for i, p in enumerate(pixels):
            if p:
                row[x - start + i] = p
        self.page.raster[y] = (start, bytes(row))

    def dots(self, units):
        return round(units * self.resolution / self.unit)

    # ---- the commands
    def command(self, c):
        name = c.name
        if c.value is None:
            if name == "E":
                if self.raster_open:
                    raise DecodeError("a printer reset inside a raster block")
                self.eject_marked()
                self.fonts = {}
                self.soft = None
            return
        if self.row_planes and name not in ("*bV", "*bW", "*bM"):
            raise DecodeError(f"a row's planes interrupted by {name} at {c.at}")
        if name == "%X" and c.value == -12345:
            if self.raster_open:
                raise DecodeError("the job ends inside a raster block")
            self.eject_marked()
        elif name == "&uD":
            self.unit = c.integer()
        elif name == "*tR":
            self.resolution = c.integer()
        elif name in ("*pX", "*pY"):
            value = c.integer()
            if name == "*pX":
                self.x = self.x + value if c.signed else value
            else:
                self.y = self.y + value if c.signed else value
            self.last_text = None
        elif name == "*cD":
            self.font_id = c.integer()
        elif name == "*cE":
            self.code = c.integer()
        elif name == ")sW":
            self.fonts[self.font_id] = SoftFont(self.font_id, c.data)
        elif name == "(sW":
            self.character_block(c)
        elif name == "(X":
            if c.integer() not in self.fonts:
                raise DecodeError(f"font {c.integer()} selected but never downloaded at {c.at}")
            self.soft = c.integer()
        elif name == "(@" or (name.startswith("(s") and name != "(sW"):
            self.soft = None
        elif len(name) == 2 and name[0] == "(" and name[1].isupper():
            self.soft = None
            # The symbol set: 19U is Windows Latin 1, the others read as ISO 8859-1.
            self.codec = "cp1252" if name == "(U" and c.value == 19 else "latin-1"
        elif name == "&pX":
            if self.soft is not None:
                self.print_soft(c.data)
            else:
                self.print_text(c.data)
        elif name == "*rS":
            self.raster_width = c.integer()
        elif name == "*rA":
            if self.raster_open:
                raise DecodeError(f"a raster block opened twice at {c.at}")
            self.raster_open = True
            self.raster_x = self.dots(self.x) if c.integer() == 1 else 0
            self.raster_y = self.dots(self.y)
            self.raster_row = 0
            self.zero_seeds()
        elif name in ("*rC", "*rB"):
            self.raster_open = False
            self.zero_seeds()
            self.mode = 0
        elif name == "*bM":
            if c.integer() not in (0, 1, 2, 3):
                raise DecodeError(f"compression mode {c.integer()} at {c.at}")
            self.mode = c.integer()
        elif name == "*bY":
            if not self.raster_open:
                raise DecodeError(f"a raster y offset outside a raster block at {c.at}")
            self.raster_row += c.integer()
            self.zero_seeds()
        elif name == "*bV":
            self.transfer(c, False)
        elif name == "*bW":
            self.transfer(c, True)
        elif name == "*vW":
            # Configure image data: colour space, encoding, bits per index, bits per primary.
            if len(c.data) >= 3:
                if c.data[1] not in (0, 1):
                    raise DecodeError(f"pixel encoding mode {c.data[1]} at {c.at}")
                self.planes = c.data[2] if c.data[1] == 0 else 1
                self.pixel_bits = c.data[2] if c.data[1] == 1 else 1
                if self.pixel_bits not in (1, 8):
                    raise DecodeError(f"{self.pixel_bits} bits an index by pixel at {c.at}")
        elif name == "*pP":
            # Push (0) and pop (1) of the palette, with the image data configuration.
            if c.integer() == 0:
                self.palettes.append((self.planes, self.pixel_bits))
            elif c.integer() == 1:
                if not self.palettes:
                    raise DecodeError(f"a palette popped that was not pushed at {c.at}")
                self.planes, self.pixel_bits = self.palettes.pop()
        elif name == "*rU":
            self.planes = abs(c.integer())
            self.pixel_bits = 1
        elif name in ("*cA", "*cB", "*cG", "*cP"):
            self.rectangle(name[-1], c.integer())
        elif name == "&aG" or (name == "&lH" and c.integer() == 0):
            if self.raster_open:
                raise DecodeError("a page eject inside a raster block")
            self.eject()

    def character_block(self, c):
        data = c.data
        if len(data) >= 2 and data[0] == 4 and data[1] == 1:
            if self.pending is None:
                raise DecodeError(f"a continuation block without its character at {c.at}")
            self.pending[1].rows += data[2:]
        else:
            if self.pending is not None:
                raise DecodeError(f"a character cut off by another at {c.at}")
            if self.font_id not in self.fonts:
                raise DecodeError(f"a character for font {self.font_id}, which has no header, at {c.at}")
            self.pending = (self.font_id, Character(data, c.at), self.code)
        font_id, character, code = self.pending
        if character.complete():
            self.fonts[font_id].characters[code] = character
            self.pending = None

    def print_soft(self, data):
        font = self.fonts[self.soft]
        for code in data:
            character = font.characters.get(code)
            if character is None:
                raise DecodeError(f"code {code} printed in font {font.id}, which lacks it")
            shows = self.recognise(font, character) if self.recognise else None
            placed = Placed(self.x, self.y, font.id, code, character, shows)
            placed.advance = character.delta_x * self.unit / (4 * font.resolution[0])
            self.page.glyphs.append(placed)
            self.page.printed.append(placed)
            if not isinstance(shows, str):
                shows = next(iter(shows)) if shows and len(shows) == 1 else "\ufffd"
            self.show(shows)
            self.x += placed.advance

    def rectangle(self, letter, value):
        if letter == "A":
            self.rect_width = value
        elif letter == "B":
            self.rect_height = value
        elif letter == "G":
            self.rect_value = value
        else:
            self.page.rectangles.append((self.x, self.y, getattr(self, "rect_width", 0),
                                         getattr(self, "rect_height", 0), value,
                                         getattr(self, "rect_value", 0)))

    def decode(self, data):
        for kind, item in tokens(data):
            if kind == "pjl":
                self.pjl.append(item)
            elif kind == "text":
                if self.raster_open:
                    raise DecodeError("text inside a raster block")
                if self.soft is not None:
                    self.print_soft(item)
                else:
                    self.print_text(item)
            else:
                self.commands.append(item)
                self.command(item)
        if self.raster_open:
            raise DecodeError("a raster block left open at the end of the job")
        if self.row_planes:
            raise DecodeError("a row's planes without their last plane")
        if self.pending is not None:
            raise DecodeError("a character's continuation blocks cut off by the job's end")
        self.eject_marked()

    def texts(self):
        """Each page's texts, in the order sent."""
        return [[t[2] for t in page.texts] for page in self.pages]


def summary(job, raster=False):
    pages = []
    for p in job.pages:
        page = {"texts": [[t[0], t[1], t[2]] for t in p.texts], "rectangles": p.rectangles}
        rows = p.raster_rows(as_bytes=True)
        page["raster_rows"] = len(rows)
        if raster:
            page["raster"] = [[y, x, pixels.hex()] for y, x, pixels in rows]
        pages.append(page)
    return {"pjl": job.pjl, "pages": pages}


def main():
    args = sys.argv[1:]
    raster = "--raster" in args
    files = [a for a in args if a != "--raster"]
    results = []
    for name in files:
        with open(name, "rb") as f:
            data = f.read()
        try:
            results.append(summary(Job(data), raster))
        except DecodeError as e:
            if len(files) == 1:
                sys.exit(f"{name}: {e}")
            results.append({"refused": f"{name}: {e}"})
    json.dump(results[0] if len(files) == 1 else results, sys.stdout)
    print()


if __name__ == "__main__":
    main()
