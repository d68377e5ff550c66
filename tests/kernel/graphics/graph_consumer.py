#!/usr/bin/env python3
"""The fixture graph as an image reader sees it: PIL decodes the GIF, JPEG and PNG files the
graphics kernel wrote, each 480 by 384 pixels, with the red and the blue bar, the white
background and the black border where the graph puts them, and the title drawn in dark pixels above the procedure area.

usage: graph_consumer.py WRITER WORK_DIRECTORY
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 480, 384
# (x, y, colour): inside the red bar, inside the blue bar, the background, the left border.
PROBES = [(132, 250, (255, 0, 0)), (300, 250, (0, 0, 255)), (20, 20, (255, 255, 255)), (0, 200, (0, 0, 0))]
# The title "Sales": its baseline's left end at (192, 31), 19 pixels to the em.
TITLE_BOX = (188, 10, 270, 36)


def main():
    writer, work = sys.argv[1], sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    result = subprocess.run([writer, work], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{writer} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    failures = []
    for name, form, exact in (("gplot.gif", "GIF", True), ("gplot.jpg", "JPEG", False), ("gplot.png", "PNG", True)):
        with Image.open(os.path.join(work, name)) as image:
            if image.format != form:
                failures.append(f"{name}: read as {image.format}, not {form}")
            if image.size != (WIDTH, HEIGHT):
                failures.append(f"{name}: {image.size[0]} by {image.size[1]}, not {WIDTH} by {HEIGHT}")
                continue
            rgb = image.convert("RGB")
            for x, y, want in PROBES:
                got = rgb.getpixel((x, y))
                # JPEG is lossy: a colour within a few steps is the colour drawn.
                tolerance = 0 if exact else 40
                if any(abs(a - b) > tolerance for a, b in zip(got, want)):
                    failures.append(f"{name}: pixel ({x}, {y}) is {got}, not {want}")
            title = rgb.crop(TITLE_BOX).convert("L")
            dark = sum(1 for value in title.getdata() if value < 100)
            if dark < 40:
                failures.append(f"{name}: the title shows {dark} dark pixels")
    if failures:
        sys.exit("\n".join(failures))
    print("graph_consumer: GIF, JPEG and PNG decoded as drawn")


if __name__ == "__main__":
    main()
