#!/usr/bin/env python3
"""Draws the 16 x 16 icons of the Adjustments menu into data/graphics/.

Only the standard library: the icons are a few lines on a transparent
background, written as RGBA PNG files.
"""
import math
import struct
import zlib

SIZE = 16
INK = (30, 30, 30, 255)
LEFT = (200, 40, 40, 255)   # the left view's colour in these icons
RIGHT = (30, 140, 210, 255)


class Icon:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def rect(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x1, y0, x1, y1, c)
        self.line(x1, y1, x0, y1, c)
        self.line(x0, y1, x0, y0, c)

    def arc(self, cx, cy, r, a0, a1, c):
        for i in range(64):
            a = math.radians(a0 + (a1 - a0) * i / 63)
            self.dot(round(cx + r * math.cos(a)), round(cy - r * math.sin(a)), c)

    def save(self, path):
        raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def shift():  # Adjust Alignment: a double arrow over two offset frames
    i = Icon()
    i.rect(1, 3, 9, 11, LEFT)
    i.rect(6, 5, 14, 13, RIGHT)
    i.line(2, 8, 13, 8, INK)
    for d in (1, 2):
        i.line(2 + d, 8 - d, 2 + d, 8 + d, INK)
        i.line(13 - d, 8 - d, 13 - d, 8 + d, INK)
    return i


def rotate():  # Rotate: a circular arrow
    i = Icon()
    i.arc(8, 8, 6, 30, 330, INK)
    i.line(13, 5, 13, 1, INK)
    i.line(13, 5, 9, 5, INK)
    return i


def crop():  # Crop: two crop marks round a frame
    i = Icon()
    i.line(4, 0, 4, 11, INK)
    i.line(4, 11, 15, 11, INK)
    i.line(0, 4, 11, 4, INK)
    i.line(11, 4, 11, 15, INK)
    i.rect(5, 5, 10, 10, RIGHT)
    return i


def resize():  # Scale Right: a small frame grown into a larger one
    i = Icon()
    i.rect(1, 7, 8, 14, RIGHT)
    i.rect(1, 1, 14, 14, INK)
    i.line(6, 9, 12, 3, INK)
    i.line(12, 3, 9, 3, INK)
    i.line(12, 3, 12, 6, INK)
    return i


def converge():  # Adjust Convergence: two lines of sight meeting
    i = Icon()
    i.line(2, 14, 8, 2, LEFT)
    i.line(14, 14, 8, 2, RIGHT)
    i.line(1, 14, 14, 14, INK)
    return i


if __name__ == "__main__":
    for name, draw in {"hor.png": shift, "rotate.png": rotate, "crop.png": crop, "resize.png": resize,
                       "converge.png": converge}.items():
        draw().save("data/graphics/" + name)
