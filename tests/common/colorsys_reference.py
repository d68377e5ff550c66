#!/usr/bin/env python3
"""Writes the reference table for the HLS and HSV conversions, made with Python's colorsys.

Each line is a conversion, its three inputs and the three outputs colorsys gives, with hues
in whole degrees after the conventions of the colour code: HLS hue 0 is blue (red 120,
green 240), HSV hue 0 is red; a colour without saturation has hue 0.

Usage: colorsys_reference.py OUTPUT
"""
import colorsys
import sys

LEVELS = [0.0, 0.1, 0.25, 1 / 3, 0.5, 0.6, 0.75, 0.9, 1.0]
HUES = range(0, 360, 15)
AMOUNTS = [0.0, 0.2, 0.5, 0.8, 1.0]


def hls_hue(h, s):
    """colorsys hue (0-1, red 0) to whole degrees with blue 0."""
    return 0 if s == 0 else (int(h * 360) + 120) % 360


def hsv_hue(h, s):
    return 0 if s == 0 else int(h * 360) % 360


def main():
    lines = []
    for r in LEVELS:
        for g in LEVELS:
            for b in LEVELS:
                h, l, s = colorsys.rgb_to_hls(r, g, b)
                lines.append(f"rgb2hls {r!r} {g!r} {b!r} {hls_hue(h, s)} {l!r} {s!r}")
                h, s, v = colorsys.rgb_to_hsv(r, g, b)
                lines.append(f"rgb2hsv {r!r} {g!r} {b!r} {hsv_hue(h, s)} {s!r} {v!r}")
    for hue in HUES:
        for x in AMOUNTS:
            for y in AMOUNTS:
                # HLS in the code's convention: hue blue 0, so red 0 is 240 degrees further on.
                r, g, b = colorsys.hls_to_rgb(((hue + 240) % 360) / 360, x, y)
                lines.append(f"hls2rgb {hue} {x!r} {y!r} {r!r} {g!r} {b!r}")
                r, g, b = colorsys.hsv_to_rgb(hue / 360, x, y)
                lines.append(f"hsv2rgb {hue} {x!r} {y!r} {r!r} {g!r} {b!r}")
    with open(sys.argv[1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
