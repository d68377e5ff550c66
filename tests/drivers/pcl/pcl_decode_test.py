#!/usr/bin/env python3
"""The PCL decoder on hand-made jobs: the grammar's commands and data blocks, PJL lines, text
runs at their cursor positions, pages, rasters in the four compression modes with the seed
rules, and every kind of malformed input it must refuse."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pcl_decode import DecodeError, Job, Placed, decompress, tokens  # noqa: E402

E = b"\x1b"
UEL = E + b"%-12345X"


def raster(width, rows, mode=None):
    """A raster block at the page's corner: width pixels, the rows' transfers as given."""
    out = E + b"*r%ds1A" % width
    if mode is not None:
        out += E + b"*b%dM" % mode
    for row in rows:
        out += E + b"*b%dW" % len(row) + row
    return out + E + b"*rC"


class Grammar(unittest.TestCase):
    def test_combined_sequences_and_data_blocks(self):
        items = list(tokens(E + b"(s1p12v0s0b4148T" + E + b"*b2m3W\x00\x01\x02" + E + b"E" +
                            E + b"*p-30x+20Y" + E + b"&p2X\x1b\x0c"))
        names = [(i.name, i.value) for k, i in items if k == "command"]
        self.assertEqual(names, [("(sP", 1), ("(sV", 12), ("(sS", 0), ("(sB", 0), ("(sT", 4148),
                                 ("*bM", 2), ("*bW", 3), ("E", None), ("*pX", -30), ("*pY", 20),
                                 ("&pX", 2)])
        self.assertEqual(items[6][1].data, b"\x00\x01\x02")
        self.assertEqual(items[-1][1].data, b"\x1b\x0c", "transparent data may hold any byte")

    def test_pjl_lines_follow_the_universal_exit(self):
        job = Job(UEL + b"@PJL SET RESOLUTION=300\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + b"E" + UEL)
        self.assertEqual(job.pjl, ["@PJL SET RESOLUTION=300", "@PJL ENTER LANGUAGE=PCL"])
        self.assertEqual(job.pages, [])

    def test_malformed_input_is_refused(self):
        cases = {
            "an escape at the end": b"ab" + E,
            "an escape followed by a control byte": E + b"\x01",
            "a sequence cut off": E + b"*p300",
            "a value without its parameter character": E + b"*p300\x1b",
            "a sign without digits": E + b"*p-X",
            "two points": E + b"*p1.2.3X",
            "a data block past the end": E + b"*b10W\x00\x00",
            "a control byte in text": b"cell\x0cnext",
            "a line feed outside PJL": E + b"E\n",
            "a raster block left open": E + b"*r8s1A",
            "raster data outside a raster block": E + b"*r8S" + E + b"*b1W\x00",
            "a row wider than the raster": raster(8, [b"\x00\x00"]),
            "a run-length row wider than the raster": raster(8, [b"\x01\xff"], 1),
            "a delta row wider than the raster": raster(8, [b"\x01\xff"], 3),
            "a PackBits run past its data": raster(16, [b"\x03\xff"], 2),
            "a compression mode the printer lacks": raster(8, [], 5),
            "a page eject inside a raster block": E + b"*r8s1A" + E + b"&a0G",
            "text inside a raster block": E + b"*r8s1Atext",
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(DecodeError):
                    Job(data)


class Pages(unittest.TestCase):
    def test_texts_at_their_cursor_positions_and_page_ejects(self):
        job = Job(E + b"E" + E + b"&u600D" + E + b"*p300x450YHello" + E + b"&p1X\x07" + b" world" +
                  E + b"*p+600XNext" + E + b"&a0G" + E + b"*p0x0YSecond" + UEL)
        self.assertEqual(len(job.pages), 2, "the eject and the marked page at the job's end")
        self.assertEqual(job.pages[0].texts, [[300, 450, "Hello\x07 world"], [900, 450, "Next"]])
        self.assertEqual(job.texts(), [["Hello\x07 world", "Next"], ["Second"]])

    def test_an_unmarked_page_at_the_end_is_no_page(self):
        job = Job(E + b"E" + E + b"&a0G" + raster(8, [b""]) + UEL)
        self.assertEqual(len(job.pages), 1)

    def test_rectangles(self):
        job = Job(E + b"*p30x60Y" + E + b"*c40a50b25g2P" + E + b"&a0G")
        self.assertEqual(job.pages[0].rectangles, [(30, 60, 40, 50, 2, 25)])


class Raster(unittest.TestCase):
    def test_the_four_modes_give_the_same_rows(self):
        rows = [bytes([0xF0, 0x0F]), bytes([0xF0, 0x0F])]
        forms = {
            0: [rows[0], rows[1]],
            1: [b"\x00\xf0\x00\x0f", b"\x00\xf0\x00\x0f"],
            2: [b"\x01\xf0\x0f", b"\x01\xf0\x0f"],
            3: [b"\x20\xf0\x0f", b""],  # the second row equals its seed
        }
        expected = None
        for mode, transfers in forms.items():
            with self.subTest(mode=mode):
                page = Job(raster(16, transfers, mode) + E + b"&a0G").pages[0]
                got = page.raster_rows()
                self.assertEqual(len(got), 2)
                if expected is None:
                    expected = got
                self.assertEqual(got, expected)
        self.assertEqual(expected[0], (0, 0, [1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1]))

    def test_seed_rules(self):
        # A y offset zeroes the seed: the delta row after it starts from zeros.
        page = Job(E + b"*r16s1A" + E + b"*b0m2W\xff\xff" + E + b"*b1Y" + E + b"*b3m2W\x00\x0f" +
                   E + b"*rC" + E + b"&a0G").pages[0]
        rows = dict((y, pixels) for y, _, pixels in page.raster_rows())
        self.assertEqual(sorted(rows), [0, 2])
        self.assertEqual(rows[2], [0, 0, 0, 0, 1, 1, 1, 1])
        # A row sent in mode 0 is the seed of the next delta row.
        page = Job(E + b"*r16s1A" + E + b"*b0m2W\xff\xff" + E + b"*b3m2W\x01\x00" + E + b"*rC" +
                   E + b"&a0G").pages[0]
        self.assertEqual(page.raster_rows()[1][2], [1] * 8)
        # ESC*rC sets mode 0 for the next block.
        job = Job(raster(8, [b"\x00\xff"], 1) + raster(8, [b"\x80"]) + E + b"&a0G")
        self.assertEqual(len(job.pages[0].raster_rows()), 1)

    def test_planes_make_pixel_values(self):
        cid = E + b"*v6W\x00\x00\x03\x08\x08\x08"
        page = Job(cid + E + b"*r8s1A" + E + b"*b1V\x80" + E + b"*b1V\x80" + E + b"*b1W\x40" +
                   E + b"*rC" + E + b"&a0G").pages[0]
        self.assertEqual(page.raster_rows(), [(0, 0, [3, 4])])

    def test_an_image_indexed_by_pixel_inside_a_pushed_palette(self):
        # An image of 8-bit indexes at (3, 1) dots over a page raster: its white pixels leave
        # the page's ink; after the pop the page's planar configuration holds again.
        page_cid = E + b"*v6W\x00\x00\x01\x08\x08\x08"
        image = (E + b"*p0P" + E + b"*r3s1T" + E + b"*v6W\x00\x01\x08\x08\x08\x08" + E + b"*t300R" +
                 E + b"&u300D" + E + b"*p3x1Y" + E + b"*r1A" + E + b"*b3W\x05\x00\x07" + E + b"*rC" + E + b"*p1P")
        job = Job(page_cid + E + b"*t300R" + E + b"&u300D" + image + E + b"*r16s2T" + E + b"*p0x0Y" +
                  E + b"*r1A" + E + b"*b1Y" + E + b"*b2W\x00\xff" + E + b"*rC" + E + b"&a0G")
        rows = job.pages[0].raster_rows()
        self.assertEqual(rows, [(1, 0, [0, 0, 0, 5, 0, 7, 0, 0] + [1] * 8)])
        with self.assertRaises(DecodeError):
            Job(E + b"*p1P")
        with self.assertRaises(DecodeError, msg="a row of the image's width after the pop"):
            Job(image + E + b"*r1A" + E + b"*b3W\x05\x00\x07" + E + b"*rC")

    def test_delta_offsets(self):
        self.assertEqual(decompress(3, b"\x1f\x09\x07", bytes(50), 50)[40], 7)
        self.assertEqual(decompress(3, b"\x1f\x00\x07", bytes(50), 50)[31], 7)
        self.assertEqual(decompress(3, b"\x1f\xff\x00\x07", bytes(300), 300)[286], 7)


def font_header(height=40, resolution=None):
    """A bitmap font header: format 0 (300 dots an inch) or, with a resolution, format 20."""
    size = 68 if resolution else 64
    header = bytearray(size)
    header[0:2] = size.to_bytes(2, "big")
    header[2] = 20 if resolution else 0
    header[3] = 1
    header[18:20] = height.to_bytes(2, "big")
    header[48:64] = b"Face".ljust(16)
    if resolution:
        header[64:66] = header[66:68] = resolution.to_bytes(2, "big")
    return E + b"*c7D" + E + b")s%dW" % size + bytes(header)


def character(code, rows, width=8, delta=48, left=1, top=2):
    descriptor = bytes([4, 0, 14, 1, 0, 0]) + left.to_bytes(2, "big") + top.to_bytes(2, "big") + \
        width.to_bytes(2, "big") + len(rows).to_bytes(2, "big") + delta.to_bytes(2, "big")
    return E + b"*c%dE" % code + E + b"(s%dW" % (16 + len(b"".join(rows))) + descriptor + b"".join(rows)


class SoftFonts(unittest.TestCase):
    def test_characters_print_where_the_cursor_stands_and_advance_it(self):
        seen = []

        def recognise(font, c):
            seen.append((font.id, font.height, c.key()))
            return {b"\x18\x3c": "A", b"\xff\x81": "B"}.get(c.rows)

        job = Job(E + b"E" + font_header() + character(33, [b"\x18", b"\x3c"]) + character(34, [b"\xff", b"\x81"]) +
                  E + b"*p100x200YLatin " + E + b"*p300X" + E + b"(7X!\"!" + E + b"*p+5X\"" + E + b"(19U" + E + b"*p500x200Y end" +
                  UEL, recognise)
        page = job.pages[0]
        self.assertEqual([(g.x, g.y, g.code, g.shows) for g in page.glyphs],
                         [(300, 200, 33, "A"), (312, 200, 34, "B"), (324, 200, 33, "A"), (341, 200, 34, "B")],
                         "each character at the cursor, advanced by delta X (quarter dots at 300 dpi)")
        self.assertEqual(seen[0], (7, 40, (1, 2, 8, 2, b"\x18\x3c")))
        self.assertEqual(page.texts, [[100, 200, "Latin "], [300, 200, "ABA"], [341, 200, "B"], [500, 200, " end"]])
        self.assertIsInstance(page.printed[1], Placed)
        self.assertEqual(page.printed[-1], (500, 200, " end"), "a symbol set selects the printer's font again")

    def test_a_resolution_given_and_continuation_blocks(self):
        rows = [bytes([i]) * 2 for i in range(1, 5)]
        whole = character(40, rows, width=16, delta=8)
        descriptor_and_half = whole[whole.index(b"W") + 1:][:16 + 4]
        data = (E + b"E" + E + b"&u600D" + font_header(resolution=600) + E + b"*c40E" +
                E + b"(s%dW" % len(descriptor_and_half) + descriptor_and_half +
                E + b"(s6W\x04\x01" + b"".join(rows)[4:] + E + b"(7X((" + UEL)
        page = Job(data).pages[0]
        self.assertEqual(page.glyphs[0].character.rows, b"".join(rows))
        self.assertEqual([g.x for g in page.glyphs], [0, 2], "delta X of 8 quarter dots at 600 dpi: 2 units")
        self.assertEqual(page.texts, [[0, 0, "\ufffd\ufffd"]], "without a reader a character is U+FFFD")

    def test_malformed_soft_fonts_are_refused(self):
        glyph = [b"\x80"]
        cases = {
            "a character for a font without a header": character(33, glyph),
            "a header too short": E + b"*c7D" + E + b")s10W" + bytes(10),
            "a header of a scalable format": font_header().replace(b"\x00@\x00\x01", b"\x00@\x0a\x01"),
            "a font selected that was never sent": E + b"(7X",
            "a code the font lacks": font_header() + character(33, glyph) + E + b"(7X\"",
            "a character of no rows": font_header() + character(33, []),
            "a compressed character": font_header() + character(33, glyph).replace(b"\x04\x00\x0e\x01", b"\x04\x00\x0e\x02"),
            "rows cut off by the job's end": font_header() + character(33, [b"\x80\x80"], width=16)[:-1].replace(
                b"(s18W", b"(s17W"),
            "fonts deleted by the reset": font_header() + character(33, glyph) + E + b"E" + E + b"(7X!",
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(DecodeError):
                    Job(data)


if __name__ == "__main__":
    unittest.main()
