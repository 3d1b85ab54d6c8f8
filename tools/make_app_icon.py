#!/usr/bin/python3
"""Draws the program's icon (red/cyan glasses over a stereo pair of frames) into
desktop/icons/<N>x<N>/vistereon.png for the hicolor sizes the desktop asks for,
and the 48 x 48 one into data/graphics/ for the program's own windows.
Every size is drawn at four times its size and reduced, so small ones stay crisp."""
import os
from PIL import Image, ImageDraw

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "desktop", "icons")


def draw(n):
    s = n * 4
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    u = s / 64.0  # drawn on a 64-unit grid

    def box(x0, y0, x1, y1):
        return [round(x0 * u), round(y0 * u), round(x1 * u), round(y1 * u)]

    # Two picture frames, the right one shifted: a stereo pair.
    d.rounded_rectangle(box(4, 6, 44, 40), radius=4 * u, fill=(52, 84, 132, 255))
    d.rounded_rectangle(box(18, 14, 60, 48), radius=4 * u, fill=(82, 122, 178, 255),
                        outline=(240, 244, 250, 255), width=max(1, round(2 * u)))
    # A mountain in the front frame.
    d.polygon([(22 * u, 44 * u), (34 * u, 24 * u), (42 * u, 34 * u), (48 * u, 28 * u), (58 * u, 44 * u)],
              fill=(236, 240, 246, 255))
    # The glasses: a bridge and two lenses, red left, cyan right.
    frame = (30, 30, 34, 255)
    d.rounded_rectangle(box(2, 38, 30, 58), radius=5 * u, fill=frame)
    d.rounded_rectangle(box(34, 38, 62, 58), radius=5 * u, fill=frame)
    d.rectangle(box(28, 42, 36, 46), fill=frame)
    d.rounded_rectangle(box(5, 41, 27, 55), radius=3 * u, fill=(222, 38, 38, 255))
    d.rounded_rectangle(box(37, 41, 59, 55), radius=3 * u, fill=(28, 200, 214, 255))
    return im.resize((n, n), Image.LANCZOS)


def main():
    for n in SIZES:
        folder = os.path.join(OUT, "%dx%d" % (n, n))
        os.makedirs(folder, exist_ok=True)
        draw(n).save(os.path.join(folder, "vistereon.png"), optimize=True)
    draw(48).save(os.path.join(HERE, "..", "data", "graphics", "vistereon.png"), optimize=True)


if __name__ == "__main__":
    main()
