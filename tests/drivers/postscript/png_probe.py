"""Reads a page that ghostscript rendered as PNG, as PIL decodes it.

usage: png_probe.py FILE QUERY...
  x,y              prints the pixel's red, green and blue
  box:x0,y0,x1,y1  prints the share of the box's pixels that are not white (0 to 1)
"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    pixels = image.load()
    print(image.size[0], image.size[1])
    for query in sys.argv[2:]:
        if query.startswith("box:"):
            x0, y0, x1, y1 = (int(v) for v in query[4:].split(","))
            inked = sum(1 for x in range(x0, x1) for y in range(y0, y1) if pixels[x, y] != (255, 255, 255))
            print(inked / ((x1 - x0) * (y1 - y0)))
        else:
            x, y = (int(v) for v in query.split(","))
            print(*pixels[x, y])


main()
