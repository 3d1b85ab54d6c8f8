#!/usr/bin/env python3
"""Draws the pictures of the wizard window: a header, a picture with its
depth map, the three kinds of scene the depth cues suit (landscape, portrait,
generic) and a pair of red/cyan glasses. Writes data/graphics/wizard/.
Run with Debian's /usr/bin/python3 (numpy and Pillow).
"""
import os

import numpy as np
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "graphics", "wizard")
W, H = 120, 80


def gradient(top, bottom, w=W, h=H):
    t = np.linspace(0, 1, h)[:, None, None]
    img = (1 - t) * np.array(top) + t * np.array(bottom)
    return np.repeat(img, w, axis=1)


def landscape():
    img = gradient((60, 110, 190), (190, 215, 240))
    img[H // 2:] = gradient((110, 150, 80), (50, 90, 40), W, H - H // 2)
    pic = Image.fromarray(img.astype(np.uint8))
    d = ImageDraw.Draw(pic)
    d.polygon([(10, H // 2), (40, 18), (70, H // 2)], fill=(120, 120, 130))
    d.polygon([(50, H // 2), (85, 12), (118, H // 2)], fill=(100, 100, 115))
    return pic


def portrait():
    pic = Image.fromarray(gradient((70, 70, 90), (30, 30, 40)).astype(np.uint8))
    d = ImageDraw.Draw(pic)
    d.ellipse((44, 12, 76, 48), fill=(225, 180, 150))
    d.rectangle((34, 48, 86, H), fill=(60, 120, 170))
    return pic


def people():
    pic = Image.fromarray(gradient((200, 200, 190), (140, 130, 120)).astype(np.uint8))
    d = ImageDraw.Draw(pic)
    for x, colour in ((20, (180, 60, 60)), (55, (60, 150, 80)), (90, (70, 90, 180))):
        d.ellipse((x - 9, 20, x + 9, 38), fill=(220, 180, 150))
        d.rectangle((x - 13, 38, x + 13, 75), fill=colour)
    return pic


def depth_pair():
    pic = landscape()
    ys = np.linspace(0, 1, H)[:, None]
    depth = np.where(ys < 0.5, 40, 60 + 195 * (ys - 0.5) / 0.5)
    depth = np.repeat(depth, W, axis=1).astype(np.uint8)
    both = Image.new("RGB", (2 * W, H))
    both.paste(pic, (0, 0))
    both.paste(Image.fromarray(depth).convert("RGB"), (W, 0))
    return both


def glasses():
    pic = Image.new("RGBA", (120, 50), (0, 0, 0, 0))
    d = ImageDraw.Draw(pic)
    d.rectangle((8, 10, 54, 40), fill=(220, 30, 30, 255), outline=(20, 20, 20, 255), width=3)
    d.rectangle((66, 10, 112, 40), fill=(30, 200, 220, 255), outline=(20, 20, 20, 255), width=3)
    d.line((54, 20, 66, 20), fill=(20, 20, 20, 255), width=3)
    return pic


def header():
    pic = Image.fromarray(gradient((30, 50, 110), (80, 120, 200), 480, 48).astype(np.uint8))
    d = ImageDraw.Draw(pic)
    d.text((16, 10), "Vistereon wizard", fill=(255, 255, 255))
    d.text((16, 26), "First steps in 3D: pick a task, then press its buttons in order.", fill=(220, 230, 255))
    return pic


def main():
    os.makedirs(OUT, exist_ok=True)
    header().save(os.path.join(OUT, "header.png"))
    depth_pair().save(os.path.join(OUT, "dmap.jpg"), quality=85)
    landscape().save(os.path.join(OUT, "landscape.bmp"))
    portrait().save(os.path.join(OUT, "liberty.bmp"))
    people().save(os.path.join(OUT, "people.bmp"))
    glasses().save(os.path.join(OUT, "glass_blue.png"))


if __name__ == "__main__":
    main()
