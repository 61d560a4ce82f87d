#!/usr/bin/env python3
"""Draws the installer's pictures and writes them as BMP files beside this
script: the side picture (bitmap 2), the banner (bitmap 3) and the three
button pictures (bitmaps 4, 5 and 6: go on, cancel, browse).

The generated files are committed, so the build never runs this script; run
it again after changing a drawing:  python3 src/resources/draw_pictures.py

Only the standard library is used. The output is deterministic.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# ------------------------------------------------------------------ BMP files

def median_cut(counts, size):
    """At most `size` colours for the colour counts: the box of colours with
    the widest channel (weighted by its pixel count) is split at its median
    until there are enough boxes; each box gives its weighted mean."""
    boxes = [list(counts.items())]

    def spread(box):
        widest = max(max(c[k] for c, _ in box) - min(c[k] for c, _ in box) for k in range(3))
        return widest * sum(n for _, n in box) if len(box) > 1 else -1

    while len(boxes) < size:
        box = max(boxes, key=spread)
        if spread(box) <= 0:
            break
        channel = max(range(3), key=lambda k: max(c[k] for c, _ in box) - min(c[k] for c, _ in box))
        box.sort(key=lambda entry: (entry[0][channel], entry[0]))
        half, seen, cut = sum(n for _, n in box) / 2, 0, 1
        for i, (_, n) in enumerate(box):
            seen += n
            if seen >= half:
                cut = max(1, min(len(box) - 1, i + 1))
                break
        boxes.remove(box)
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in sorted(boxes, key=lambda b: min(b)):
        total = sum(n for _, n in box)
        palette.append(tuple(clamp8(sum(c[k] * n for c, n in box) / total) for k in range(3)))
    return palette


def write_bmp8(path, width, height, pixel):
    """8-bit bottom-up BMP with a palette of at most 256 colours chosen by
    median cut: a third of the size of the 24-bit file, which the runtime
    carries in every installer."""
    colours = [[pixel(x, y) for x in range(width)] for y in range(height)]
    counts = {}
    for row in colours:
        for c in row:
            counts[c] = counts.get(c, 0) + 1
    palette = median_cut(counts, 256)
    nearest = {}
    for c in counts:
        nearest[c] = min(range(len(palette)),
                         key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
    stride = (width + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytes(nearest[c] for c in colours[y])
        rows.append(row + b"\0" * (stride - width))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette) + b"\0" * 4 * (256 - len(palette))
    write_bmp(path, width, height, 8, b"".join(rows), table, 256)


def write_bmp32(path, width, height, pixel):
    """32-bit bottom-up BMP with premultiplied alpha in the fourth byte, as
    AlphaBlend and the button image lists expect it; pixel(x, y) -> (r, g, b, a)
    with straight colour and a in 0..1."""
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = pixel(x, y)
            a8 = clamp8(a * 255)
            row += bytes((clamp8(b * a), clamp8(g * a), clamp8(r * a), a8))
        rows.append(bytes(row))
    write_bmp(path, width, height, 32, b"".join(rows))


def write_bmp(path, width, height, bits, data, table=b"", colours_used=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, colours_used, 0)
    info += table
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + data)


def clamp8(value):
    return max(0, min(255, int(round(value))))


# ------------------------------------------------------------------ helpers

def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(dst, src, alpha):
    return mix(dst, src, alpha)


NIGHT = (22, 44, 84)
DUSK = (62, 118, 168)
HAZE = (186, 214, 232)
TIMBER = (150, 98, 52)
TIMBER_LIGHT = (196, 142, 84)
TIMBER_DARK = (96, 60, 30)
GRASS = (58, 112, 60)
GRASS_DARK = (34, 74, 40)


def stake_shade(x, left, width):
    """Colour of a rounded stake across its width: lit from the left."""
    t = (x - left) / width
    if t < 0.25:
        return mix(TIMBER_LIGHT, TIMBER, t / 0.25)
    return mix(TIMBER, TIMBER_DARK, (t - 0.25) / 0.75)


def palisade_hit(x, y, base, stakes):
    """The stake colour at (x, y), or None. stakes: (left, width, top) each;
    a stake is a post with a pointed top and a small gap to its neighbour."""
    for left, width, top in stakes:
        if left <= x < left + width and y < base:
            tip = width * 0.9
            half = width / 2
            if y >= top + tip:
                return stake_shade(x, left, width)
            # the point: narrows linearly to the centre
            reach = half * (y - top) / tip
            if y >= top and abs(x - (left + half)) <= reach:
                return stake_shade(x, left, width)
    return None


def stake_row(first, count, width, gap, base_top, wave):
    stakes = []
    for i in range(count):
        top = base_top + wave * math.sin(i * 1.7)
        stakes.append((first + i * (width + gap), width, top))
    return stakes


# ------------------------------------------------------------------ bitmap 2

def side_picture():
    width, height = 212, 424
    stakes = stake_row(-6, 8, 24, 3, 230, 10)
    beam_top, beam_bottom = 300, 310

    def pixel(x, y):
        # sky: night blue at the top to a pale haze at the horizon
        if y < 330:
            colour = mix(NIGHT, DUSK, y / 240) if y < 240 else mix(DUSK, HAZE, (y - 240) / 90)
        else:
            colour = mix(GRASS, GRASS_DARK, (y - 330) / 94)
        # a pale moon
        d = math.hypot(x - 150, y - 70)
        if d < 22:
            colour = over(colour, (236, 236, 214), min(1.0, 22 - d))
        elif d < 34:
            colour = over(colour, (120, 150, 190), 0.25 * (34 - d) / 12)
        # a low hill behind the fence
        hill = 318 - 26 * math.exp(-((x - 60) / 70) ** 2)
        if y > hill and y < 330:
            colour = mix(GRASS, GRASS_DARK, (y - hill) / 40)
        stake = palisade_hit(x, y, 352, stakes)
        if stake is not None:
            colour = stake
            if beam_top <= y < beam_bottom:
                colour = mix(TIMBER_DARK, TIMBER, 0.3)
        # the crossbeam also runs between the stakes
        if beam_top <= y < beam_bottom and stake is None and y < 352:
            colour = TIMBER_DARK
        # a shadow under the fence
        if 352 <= y < 360:
            colour = mix(colour, (20, 40, 24), 0.5 * (360 - y) / 8)
        return tuple(clamp8(c) for c in colour)

    write_bmp8(os.path.join(HERE, "picture_side.bmp"), width, height, pixel)


# ------------------------------------------------------------------ bitmap 3

def banner():
    # The page's header lines are drawn in black from about 29% of the width
    # on, so the picture is light from there; the emblem sits on the left.
    width, height = 600, 64
    emblem = 160
    stakes = stake_row(22, 5, 20, 3, 10, 3)

    def pixel(x, y):
        if x < emblem:
            colour = mix(NIGHT, DUSK, y / 64)
            stake = palisade_hit(x, y, 56, stakes)
            if stake is not None:
                colour = stake
            elif 36 <= y < 41 and 22 <= x < 22 + 5 * 23 - 3:
                colour = TIMBER_DARK
            if y >= 56:
                colour = GRASS
            # soft edge into the light part
            if x >= emblem - 24:
                colour = mix(colour, (250, 252, 255), (x - (emblem - 24)) / 24)
        else:
            colour = mix((250, 252, 255), (214, 228, 240), (x - emblem) / (width - emblem))
        if y == height - 1:
            colour = (160, 170, 180)
        return tuple(clamp8(c) for c in colour)

    write_bmp8(os.path.join(HERE, "picture_banner.bmp"), width, height, pixel)


# ------------------------------------------------------------------ bitmaps 4-6

SAMPLES = 4  # per axis, for smooth edges


def button_picture(name, shape):
    """shape(u, v) -> (r, g, b, a) at a point of the 64 x 64 square (0..64)."""
    size = 64

    def pixel(x, y):
        acc = [0.0, 0.0, 0.0, 0.0]
        for sy in range(SAMPLES):
            for sx in range(SAMPLES):
                r, g, b, a = shape(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                acc[0] += r * a
                acc[1] += g * a
                acc[2] += b * a
                acc[3] += a
        n = SAMPLES * SAMPLES
        alpha = acc[3] / n
        if alpha <= 0:
            return (0, 0, 0, 0.0)
        return (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], alpha)

    write_bmp32(os.path.join(HERE, name), size, size, pixel)


def disc(u, v, fill_top, fill_bottom, rim):
    """A shaded round badge; returns (colour, inside)."""
    d = math.hypot(u - 32, v - 32)
    if d > 30:
        return None
    if d > 27:
        return rim
    return mix(fill_top, fill_bottom, (v - 5) / 54)


def go_on(u, v):
    colour = disc(u, v, (120, 200, 110), (30, 130, 50), (20, 90, 36))
    if colour is None:
        return (0, 0, 0, 0.0)
    # a white arrow pointing right: shaft and head
    shaft = 16 <= u <= 36 and 27 <= v <= 37
    head = 34 <= u <= 50 and abs(v - 32) <= (50 - u) * 0.85
    if shaft or head:
        colour = (255, 255, 255)
    return colour + (1.0,)


def cancel(u, v):
    colour = disc(u, v, (236, 110, 100), (176, 36, 36), (120, 20, 20))
    if colour is None:
        return (0, 0, 0, 0.0)
    # a white cross: two bars along the diagonals
    a = abs((u - 32) - (v - 32)) / math.sqrt(2)
    b = abs((u - 32) + (v - 32)) / math.sqrt(2)
    if (a <= 4.5 or b <= 4.5) and abs(u - 32) <= 14 and abs(v - 32) <= 14:
        colour = (255, 255, 255)
    return colour + (1.0,)


def browse(u, v):
    # a folder: the back with its tab, and the front flap lower and lighter
    back = (6 <= u <= 58 and 16 <= v <= 54) or (6 <= u <= 28 and 10 <= v <= 16)
    front_left = 6 + (v - 24) * 0.2
    front = 24 <= v <= 54 and front_left <= u <= 58 - (v - 24) * 0.05 + 0 and u >= 6
    edge = (200, 140, 20)
    if front:
        if v >= 53 or u <= front_left + 1.5:
            return edge + (1.0,)
        return mix((255, 222, 120), (240, 180, 40), (v - 24) / 30) + (1.0,)
    if back:
        if v <= 11 or u <= 7 or u >= 57:
            return edge + (1.0,)
        return mix((236, 190, 70), (214, 150, 30), (v - 10) / 44) + (1.0,)
    return (0, 0, 0, 0.0)


def main():
    side_picture()
    banner()
    button_picture("button_go_on.bmp", go_on)
    button_picture("button_cancel.bmp", cancel)
    button_picture("button_browse.bmp", browse)


if __name__ == "__main__":
    main()
