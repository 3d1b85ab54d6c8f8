#!/usr/bin/env python3
"""Draws the 16 x 16 menu icons into data/graphics/menu/ (pure Python, no imaging library)."""
import struct
import zlib

W = H = 16


class Icon:
    def __init__(self):
        self.px = [[(0, 0, 0, 0)] * W for _ in range(H)]

    def put(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c + (255,) if len(c) == 3 else c

    def rect(self, x0, y0, x1, y1, fill=None, outline=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge and outline:
                    self.put(x, y, outline)
                elif fill:
                    self.put(x, y, fill)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(H):
            for x in range(W):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if d <= r:
                    self.put(x, y, ring if ring and d > r - 1.2 else c)

    def save(self, path):
        raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in self.px)

        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        open(path, "wb").write(png)


INK = (40, 40, 40)
PAPER = (250, 250, 245)
BLUE = (50, 100, 200)
RED = (200, 40, 40)
GREEN = (40, 160, 60)
YELLOW = (235, 190, 40)
CYAN = (40, 190, 210)


def folder(i):
    i.rect(1, 4, 7, 6, fill=YELLOW, outline=INK)
    i.rect(1, 6, 14, 13, fill=YELLOW, outline=INK)


def page(i):
    i.rect(3, 1, 12, 14, fill=PAPER, outline=INK)
    for y in (4, 6, 8, 10):
        i.line(5, y, 10, y, (150, 150, 150))


def floppy(i):
    i.rect(2, 2, 13, 13, fill=BLUE, outline=INK)
    i.rect(5, 2, 10, 6, fill=PAPER, outline=INK)
    i.rect(4, 9, 11, 13, fill=(200, 200, 200), outline=INK)


def pair(i):
    i.rect(0, 4, 7, 11, fill=RED, outline=INK)
    i.rect(8, 4, 15, 11, fill=CYAN, outline=INK)


def arrow_right(i, y, c):
    i.line(3, y, 12, y, c)
    i.line(9, y - 3, 12, y, c)
    i.line(9, y + 3, 12, y, c)


def draw(name):
    i = Icon()
    if name == "fileopen":
        folder(i)
    elif name == "filesave":
        floppy(i)
    elif name == "preview":
        pair(i)
        i.disc(11, 11, 3.5, (255, 255, 255, 0), ring=INK)
        i.line(13, 13, 15, 15, INK)
    elif name == "edit":
        page(i)
        i.line(6, 13, 14, 5, RED)
        i.line(7, 13, 15, 5, RED)
    elif name == "quit":
        i.rect(3, 1, 10, 14, fill=(140, 90, 50), outline=INK)
        i.line(8, 8, 14, 8, RED)
        i.line(12, 6, 14, 8, RED)
        i.line(12, 10, 14, 8, RED)
    elif name == "undo":
        for a in range(0, 19):
            import math
            t = math.pi * (0.1 + a / 18 * 1.0)
            i.put(round(8 + 5 * math.cos(t)), round(9 - 5 * math.sin(t)), BLUE)
        i.line(2, 9, 4, 6, BLUE)
        i.line(2, 9, 6, 10, BLUE)
    elif name == "add_alpha":
        i.rect(1, 1, 10, 10, fill=(180, 180, 180), outline=INK)
        i.rect(4, 4, 7, 7, fill=PAPER)
        i.line(12, 9, 12, 15, GREEN)
        i.line(9, 12, 15, 12, GREEN)
    elif name == "remove_alpha":
        i.rect(1, 1, 10, 10, fill=(180, 180, 180), outline=INK)
        i.rect(4, 4, 7, 7, fill=PAPER)
        i.line(9, 12, 15, 12, RED)
    elif name == "info":
        i.disc(7.5, 7.5, 7, BLUE, ring=INK)
        i.rect(7, 6, 8, 12, fill=PAPER)
        i.rect(7, 3, 8, 4, fill=PAPER)
    elif name == "combine":
        i.rect(0, 1, 6, 6, fill=RED, outline=INK)
        i.rect(9, 1, 15, 6, fill=CYAN, outline=INK)
        i.line(3, 7, 7, 10, INK)
        i.line(12, 7, 8, 10, INK)
        i.rect(4, 11, 11, 15, fill=(160, 60, 160), outline=INK)
    elif name == "convert":
        pair(i)
        arrow_right(i, 14, GREEN)
        i.line(3, 1, 12, 1, GREEN)
    elif name == "slideshow":
        i.rect(1, 2, 14, 11, fill=PAPER, outline=INK)
        i.rect(3, 4, 7, 9, fill=RED)
        i.rect(8, 4, 12, 9, fill=CYAN)
        i.line(7, 12, 5, 15, INK)
        i.line(8, 12, 10, 15, INK)
    elif name == "about":
        i.disc(7.5, 7.5, 7, GREEN, ring=INK)
        i.rect(7, 3, 8, 9, fill=PAPER)
        i.rect(7, 11, 8, 12, fill=PAPER)
    elif name == "contents":
        i.rect(1, 2, 7, 13, fill=BLUE, outline=INK)
        i.rect(8, 2, 14, 13, fill=BLUE, outline=INK)
        for y in (5, 7, 9):
            i.line(2, y, 6, y, PAPER)
            i.line(9, y, 13, y, PAPER)
    elif name == "play":
        for x in range(4, 13):
            h = (x - 4) * 6 // 8
            i.line(x, 2 + h, x, 13 - h, GREEN)
    elif name == "to3d":
        i.rect(1, 3, 7, 12, fill=(180, 180, 180), outline=INK)
        arrow_right(i, 8, INK)
        i.rect(10, 3, 12, 12, fill=RED)
        i.rect(13, 3, 15, 12, fill=CYAN)
    elif name == "configure":
        # three sliders, each with its knob at another place
        for y, knob, c in ((3, 10, RED), (8, 4, GREEN), (13, 8, BLUE)):
            i.line(1, y, 14, y, INK)
            i.rect(knob - 1, y - 2, knob + 1, y + 2, fill=c, outline=INK)
    i.save("data/graphics/menu/%s.png" % name)


for n in ["fileopen", "filesave", "preview", "edit", "quit", "undo", "add_alpha", "remove_alpha", "info",
          "combine", "convert", "slideshow", "about", "contents", "play", "to3d", "configure"]:
    draw(n)
