#!/usr/bin/env python3
"""Renders the splash picture: a small scene seen by two eyes, side by side.

The scene (a sky, a receding chequered floor and shaded spheres at several
depths) is drawn per eye with a disparity that grows with nearness, so the
pair fuses into a 3D picture. Writes data/graphics/splash-am.jpg.
Run with Debian's /usr/bin/python3 (numpy and Pillow).
"""
import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H = 640, 400
EYE = 6.0  # eye separation in scene units
FOCAL = 420.0
HORIZON = 150


def render(eye_x):
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float64)
    img = np.zeros((H, W, 3))
    # Sky: vertical gradient.
    t = np.clip(ys / HORIZON, 0, 1)[..., None]
    img[:] = (1 - t) * np.array([40, 70, 140]) + t * np.array([170, 200, 235])
    depth = np.full((H, W), np.inf)
    # Floor plane y = -20, seen from camera height 0.
    floor = ys > HORIZON
    z = np.where(floor, 20.0 * FOCAL / np.maximum(ys - HORIZON, 1e-3), np.inf)
    wx = (xs - W / 2) * z / FOCAL + eye_x
    chk = ((np.floor(wx / 12) + np.floor(z / 12)) % 2).astype(bool)
    fog = np.clip(z / 900.0, 0, 1)[..., None]
    tile = np.where(chk[..., None], np.array([230, 225, 210]), np.array([60, 90, 70]))
    floor_col = (1 - fog) * tile + fog * np.array([170, 200, 235])
    img[floor] = floor_col[floor]
    depth[floor] = z[floor]
    # Spheres: (x, y, z, r, colour)
    spheres = [(-40, -8, 160, 12, (220, 60, 50)), (10, -12, 110, 8, (240, 190, 40)),
               (45, -5, 220, 15, (60, 130, 220)), (-12, -15, 75, 5, (80, 200, 120)),
               (25, 2, 300, 18, (200, 90, 200))]
    light = np.array([-0.5, 0.7, -0.5])
    light /= np.linalg.norm(light)
    dx = (xs - W / 2) / FOCAL
    dy = -(ys - HORIZON) / FOCAL
    dz = np.ones_like(dx)
    norm = np.sqrt(dx * dx + dy * dy + dz * dz)
    d = np.stack([dx, dy, dz], -1) / norm[..., None]
    for (sx, sy, sz, r, col) in spheres:
        c = np.array([sx - eye_x, sy, sz])
        b = d @ c
        disc = b * b - (c @ c - r * r)
        hit = disc > 0
        tt = np.where(hit, b - np.sqrt(np.maximum(disc, 0)), np.inf)
        zhit = tt * d[..., 2]
        mask = hit & (zhit < depth)
        p = d * tt[..., None]
        n = (p - c) / r
        diff = np.clip(n @ light, 0, 1)
        spec = np.clip(n @ light, 0, 1) ** 30
        shade = (0.25 + 0.75 * diff)[..., None] * np.array(col) + 255 * spec[..., None]
        img[mask] = np.clip(shade, 0, 255)[mask]
        depth[mask] = zhit[mask]
    return Image.fromarray(img.astype(np.uint8))


def main():
    with np.errstate(invalid="ignore"):
        left = render(-EYE / 2)
        right = render(EYE / 2)
    pair = Image.new("RGB", (2 * W, H))
    pair.paste(left, (0, 0))
    pair.paste(right, (W, 0))
    draw = ImageDraw.Draw(pair)
    try:
        font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 36)
    except OSError:
        font = ImageFont.load_default()
    for offset, shift in ((0, 4), (W, -4)):
        draw.text((offset + 40 + shift, 30), "Vistereon", fill=(255, 255, 255), font=font)
    pair.save("data/graphics/splash-am.jpg", quality=92)


if __name__ == "__main__":
    main()
