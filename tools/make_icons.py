#!/usr/bin/env python3
"""Draws the 16 x 16 glasses icons of the menus into data/graphics/menu/."""
from PIL import Image, ImageDraw

ICONS = {
    "glasses.png": ((90, 90, 90), (90, 90, 90)),
    "glasses_red_green.png": ((220, 30, 30), (30, 180, 30)),
    "glasses_red_cyan.png": ((220, 30, 30), (30, 200, 220)),
    "glasses_int.png": None,
    "glasses_yel_blue.png": ((230, 200, 20), (30, 60, 220)),
    "glasses_left.png": ((90, 90, 90), (235, 235, 235)),
    "glasses_right.png": ((235, 235, 235), (90, 90, 90)),
    "glasses_mag_green.png": ((210, 40, 200), (30, 180, 30)),
}

for name, lenses in ICONS.items():
    im = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    if lenses is None:
        for y in range(5, 11):
            c = (40, 40, 40) if y % 2 else (200, 200, 200)
            d.line([(1, y), (6, y)], fill=c)
            d.line([(9, y), (14, y)], fill=c)
    else:
        d.rectangle([1, 5, 6, 10], fill=lenses[0])
        d.rectangle([9, 5, 14, 10], fill=lenses[1])
    d.rectangle([1, 5, 6, 10], outline=(20, 20, 20))
    d.rectangle([9, 5, 14, 10], outline=(20, 20, 20))
    d.line([(7, 7), (8, 7)], fill=(20, 20, 20))
    im.save("data/graphics/menu/" + name)
