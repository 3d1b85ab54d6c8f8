#!/usr/bin/env python3
"""Draws the 16 x 16 icons of the filter menus into data/graphics/.

Run from the top of the tree. Uses the drawing helpers of the adjustment
icons (standard library only); each icon is a small sign of what its filter
does to a picture or a pair.
"""
from make_adjustment_icons import Icon, INK, LEFT, RIGHT

GREY = (128, 128, 128, 255)
LIGHT = (200, 200, 200, 255)
WHITE = (255, 255, 255, 255)
YELLOW = (230, 200, 30, 255)
GREEN = (40, 170, 60, 255)
BLUE = (40, 80, 220, 255)


def fill(i, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        i.line(x0, y, x1, y, c)


def frame(i, c=INK):
    i.rect(1, 1, 14, 14, c)
    return i


def arrow(i, x0, y0, x1, y1, c=INK):
    """A line with a two-pixel head at (x1, y1), for straight arrows."""
    i.line(x0, y0, x1, y1, c)
    dx = (x1 > x0) - (x1 < x0)
    dy = (y1 > y0) - (y1 < y0)
    for d in (1, 2):
        if dx:
            i.dot(x1 - dx * d, y1 - d, c)
            i.dot(x1 - dx * d, y1 + d, c)
        if dy:
            i.dot(x1 - d, y1 - dy * d, c)
            i.dot(x1 + d, y1 - dy * d, c)
    return i


def pair():
    i = Icon()
    i.rect(0, 3, 7, 12, LEFT)
    i.rect(8, 3, 15, 12, RIGHT)
    return i


def tiles(n):
    i = Icon()
    cols = 3
    rows = (n + cols - 1) // cols
    k = 0
    for r in range(rows):
        for c in range(cols):
            if k < n:
                i.rect(c * 5, 1 + r * 5, c * 5 + 4, 1 + r * 5 + 4, GREY if k else INK)
            k += 1
    return i


def ramp(i, x0, y0, x1, y1, dark_at_top=True):
    for y in range(y0, y1 + 1):
        v = round(255 * (y - y0) / max(1, y1 - y0))
        if not dark_at_top:
            v = 255 - v
        i.line(x0, y, x1, y, (v, v, v, 255))


def verti():  # Align Vertically: an up-down arrow between offset frames
    i = Icon()
    i.rect(1, 1, 8, 9, LEFT)
    i.rect(6, 5, 14, 14, RIGHT)
    arrow(i, 11, 8, 11, 1)
    arrow(i, 3, 7, 3, 14)
    return i


def tvscl():  # scale to a display: a screen with a stand
    i = Icon()
    i.rect(0, 1, 15, 11, INK)
    fill(i, 2, 3, 13, 9, BLUE)
    i.line(5, 14, 10, 14, INK)
    i.line(7, 12, 7, 13, INK)
    i.line(8, 12, 8, 13, INK)
    return i


def pad():  # Pad: a picture on a larger black canvas
    i = Icon()
    fill(i, 0, 0, 15, 15, INK)
    fill(i, 4, 3, 11, 12, LIGHT)
    return i


def edges():  # Find Edges: white outline on black
    i = Icon()
    fill(i, 0, 0, 15, 15, INK)
    i.rect(3, 3, 12, 12, WHITE)
    i.line(3, 12, 12, 3, WHITE)
    return i


def tridelta():  # a triangle of three colours
    i = Icon()
    i.line(8, 1, 1, 14, LEFT)
    i.line(8, 1, 14, 14, GREEN)
    i.line(1, 14, 14, 14, BLUE)
    return i


def togrey():  # Convert to grey: colour on the left, grey on the right
    i = Icon()
    fill(i, 1, 2, 7, 13, LEFT)
    fill(i, 8, 2, 14, 13, GREY)
    return i


def switch():  # Swap: two arrows crossing between the views
    i = pair()
    arrow(i, 3, 6, 12, 6)
    arrow(i, 12, 9, 3, 9)
    return i


def smooth():  # Smooth: a soft blob
    i = Icon()
    for y in range(16):
        for x in range(16):
            d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
            if d < 7.5:
                v = int(60 + 190 * d / 7.5)
                i.dot(x, y, (v, v, v, 255))
    return i


def saturation():  # Saturation: a bar from grey to a strong colour
    i = Icon()
    for x in range(1, 15):
        t = (x - 1) / 13
        c = (round(128 + 112 * t), round(128 - 88 * t), round(128 - 88 * t), 255)
        i.line(x, 3, x, 12, c)
    return i


def rgb():  # Colour Filter: three channel bars
    i = Icon()
    fill(i, 1, 4, 4, 14, LEFT)
    fill(i, 6, 2, 9, 14, GREEN)
    fill(i, 11, 6, 14, 14, BLUE)
    return i


def repair():  # Repair Anaglyph: a red-cyan pair with a plus
    i = Icon()
    fill(i, 0, 4, 7, 11, LEFT)
    fill(i, 8, 4, 15, 11, (0, 200, 200, 255))
    i.line(8, 1, 8, 14, WHITE)
    i.line(3, 7, 12, 7, WHITE)
    return i


def remove_red():  # remove the red channel: a red square struck through
    i = Icon()
    fill(i, 2, 2, 13, 13, LEFT)
    i.line(1, 14, 14, 1, INK)
    i.line(1, 13, 13, 1, INK)
    return i


def rds():  # Random dot stereogram: a scatter of dots
    i = Icon()
    seed = 7
    for y in range(16):
        for x in range(16):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            if seed >> 16 & 1:
                i.dot(x, y, INK)
    return i


def portrait():  # Portrait depth: a head and shoulders
    i = Icon()
    ramp(i, 0, 0, 15, 15, False)
    i.arc(8, 5, 3, 0, 360, INK)
    i.arc(8, 15, 6, 0, 180, INK)
    return i


def landscape():  # Landscape depth: sky, hills, near ground
    i = Icon()
    ramp(i, 0, 0, 15, 15)
    i.line(0, 9, 5, 5, GREEN)
    i.line(5, 5, 9, 8, GREEN)
    i.line(9, 8, 15, 4, GREEN)
    return i


def mirror():  # Mirror: a triangle and its reflection across a line
    i = Icon()
    i.line(7, 1, 7, 14, GREY)
    i.line(8, 1, 8, 14, GREY)
    for y in range(3, 13):
        i.line(5 - (y - 3) // 2, y, 5, y, LEFT)
        i.line(10, y, 10 + (y - 3) // 2, y, RIGHT)
    return i


def flip():  # Flip: the same across a horizontal line
    i = Icon()
    i.line(1, 7, 14, 7, GREY)
    i.line(1, 8, 14, 8, GREY)
    for x in range(3, 13):
        i.line(x, 5 - (x - 3) // 2, x, 5, LEFT)
        i.line(x, 10, x, 10 + (x - 3) // 2, RIGHT)
    return i


def make3d():  # Make 3D: a flat picture becoming a pair
    i = Icon()
    fill(i, 0, 4, 5, 11, GREY)
    arrow(i, 6, 7, 9, 7)
    i.rect(10, 2, 14, 9, LEFT)
    i.rect(11, 6, 15, 13, RIGHT)
    return i


def letterbox():  # Letterbox: black bands above and below
    i = Icon()
    fill(i, 0, 0, 15, 3, INK)
    fill(i, 0, 4, 15, 11, LIGHT)
    fill(i, 0, 12, 15, 15, INK)
    return i


def invert():  # Invert: half dark, half light, swapped
    i = Icon()
    fill(i, 1, 1, 7, 14, INK)
    fill(i, 8, 1, 14, 14, WHITE)
    i.rect(1, 1, 14, 14, INK)
    return i


def halve():  # Halve: a frame with a smaller one inside
    i = frame(Icon(), GREY)
    fill(i, 1, 8, 7, 14, INK)
    return i


def ghost():  # De-ghost: a shape and its faint double
    i = Icon()
    fill(i, 6, 3, 12, 12, LIGHT)
    fill(i, 3, 3, 9, 12, INK)
    return i


def double():  # Double: a small frame grown to fill a larger one
    i = frame(Icon(), INK)
    i.rect(1, 8, 7, 14, GREY)
    arrow(i, 5, 10, 12, 3)
    return i


def dof():  # Depth of field: sharp near, blurred far
    i = Icon()
    fill(i, 1, 6, 6, 13, INK)
    for x in range(8, 15):
        for y in range(4, 12):
            if (x + y) % 2 == 0:
                i.dot(x, y, GREY)
    return i


def depthmap():  # Create Depthmap: a pair giving a grey map
    i = Icon()
    i.rect(0, 0, 6, 6, LEFT)
    i.rect(9, 0, 15, 6, RIGHT)
    ramp(i, 3, 9, 12, 15)
    return i


def depth_cue():  # Depth cue: a grey ramp with a marker
    i = Icon()
    ramp(i, 1, 1, 14, 14)
    i.rect(5, 5, 10, 10, YELLOW)
    return i


def brightest():  # Keep Brighter: a sun
    i = Icon()
    fill(i, 6, 6, 9, 9, YELLOW)
    for x0, y0, x1, y1 in ((7, 0, 7, 3), (7, 12, 7, 15), (0, 7, 3, 7), (12, 7, 15, 7),
                           (2, 2, 4, 4), (11, 11, 13, 13), (2, 13, 4, 11), (11, 4, 13, 2)):
        i.line(x0, y0, x1, y1, YELLOW)
    return i


ICONS = {
    "verti.png": verti, "tvscl.png": tvscl, "pad.png": pad, "edges.png": edges,
    "8tile.png": lambda: tiles(8), "9tile.png": lambda: tiles(9), "tridelta.png": tridelta,
    "togrey.png": togrey, "switch.png": switch, "smooth.png": smooth, "saturation.png": saturation,
    "rgb.png": rgb, "repair.png": repair, "remove_red.png": remove_red, "rds.png": rds,
    "portrait.png": portrait, "mirror.png": mirror, "make3d.png": make3d, "letterbox.png": letterbox,
    "landscape.png": landscape, "invert.png": invert, "halve.png": halve, "ghost.png": ghost,
    "flip.png": flip, "double.png": double, "dof.png": dof, "depthmap.png": depthmap,
    "depth_cue.png": depth_cue, "brightest.png": brightest,
}

if __name__ == "__main__":
    for name, draw in ICONS.items():
        draw().save("data/graphics/" + name)
