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


def write_rle8(path, width, height, pixel):
    """8-bit bottom-up BMP, run-length encoded (BI_RLE8), with a colour
    table of the colours used (at most 256, chosen by median cut when the
    drawing has more). The drawings are made of areas that are flat along
    each row, so that a row is a few runs: the runtime carries these in
    every installer."""
    colours = [[pixel(x, y) for x in range(width)] for y in range(height)]
    counts = {}
    for row in colours:
        for c in row:
            counts[c] = counts.get(c, 0) + 1
    palette = sorted(counts) if len(counts) <= 256 else median_cut(counts, 256)
    nearest = {}
    for c in counts:
        nearest[c] = min(range(len(palette)),
                         key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
    rows = [[nearest[c] for c in colours[y]] for y in range(height - 1, -1, -1)]
    data = bytearray()
    for i, row in enumerate(rows):
        data += rle8_row(row)
        data += b"\0\1" if i == len(rows) - 1 else b"\0\0"
    if decode_rle8(bytes(data), width, height) != rows:
        raise SystemExit(path + ": the run-length encoding does not give the drawing back")
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    write_bmp(path, width, height, 8, bytes(data), table, len(palette), compression=1)


def rle8_row(row):
    """The shortest encoding of one row: runs (count, index) of up to 255
    pixels and literal stretches (0, n, n indexes, padded to an even length)
    of 3 to 255 pixels, chosen by a shortest-path search over the row."""
    n = len(row)
    best = [(0, 0, False)] + [None] * n  # best[j]: (bytes, start of the last piece, literal?) for the first j
    for i in range(n):
        cost = best[i][0]
        j = i
        while j < n and j - i < 255 and row[j] == row[i]:
            j += 1
            if best[j] is None or cost + 2 < best[j][0]:
                best[j] = (cost + 2, i, False)
        for j in range(i + 3, min(n, i + 255) + 1):
            size = cost + 2 + (j - i) + (j - i) % 2
            if best[j] is None or size < best[j][0]:
                best[j] = (size, i, True)
    pieces = []
    j = n
    while j > 0:
        _, i, literal = best[j]
        if literal:
            pieces.append(bytes((0, j - i)) + bytes(row[i:j]) + (b"\0" if (j - i) % 2 else b""))
        else:
            pieces.append(bytes((j - i, row[i])))
        j = i
    return b"".join(reversed(pieces))


def decode_rle8(data, width, height):
    """The rows (bottom row first) that BI_RLE8 data gives; pixels that no
    code sets are None."""
    rows = [[None] * width for _ in range(height)]
    x = y = i = 0
    while i + 1 < len(data):
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            for _ in range(count):
                if x < width and y < height:
                    rows[y][x] = value
                x += 1
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            x, y, i = x + data[i], y + data[i + 1], i + 2
        else:
            for k in range(value):
                if x < width and y < height:
                    rows[y][x] = data[i + k]
                x += 1
            i += value + (value & 1)
    return rows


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


def write_bmp(path, width, height, bits, data, table=b"", colours_used=0, compression=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835,
                       colours_used, 0)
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


NIGHT = (22, 44, 84)
DUSK = (62, 118, 168)
HAZE = (186, 214, 232)
MOON = (240, 238, 218)
STAR = (214, 222, 236)
TIMBER = (150, 98, 52)
TIMBER_LIGHT = (196, 142, 84)
TIMBER_DARK = (96, 60, 30)
HILL = (70, 104, 92)
HILL_FAR = (104, 140, 150)
GRASS = (58, 112, 60)
GRASS_DARK = (34, 74, 40)
PAPER = (250, 252, 255)
PAPER_DARK = (218, 230, 242)


def banded(colour_at, y, band):
    """A vertical gradient in steps of `band` rows: every row is one colour,
    and the colour table stays small."""
    return colour_at(y - y % band)


def coverage(inside, x, y, steps=3):
    """How much of pixel (x, y) the shape covers, in steps of 1/steps: edges
    are smooth, yet only a few blends of any two colours are needed."""
    hits = sum(inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4))
    return round(hits / 16 * steps) / steps


def stake_inside(u, v, left, width, top, base):
    """A post with a pointed top: straight sides from `base` up to the point,
    which narrows to the middle over 0.9 of the width."""
    if not (left <= u < left + width and top <= v < base):
        return False
    tip = width * 0.9
    if v >= top + tip:
        return True
    return abs(u - (left + width / 2)) <= width / 2 * (v - top) / tip


def stake_shade(u, left, width):
    """Three flat faces lit from the left: a bright edge, the face, the
    shadowed side."""
    t = (u - left) / width
    if t < 0.22:
        return TIMBER_LIGHT
    return TIMBER if t < 0.72 else TIMBER_DARK


def draw_stakes(colour, x, y, stakes, base):
    """The palisade over `colour` at pixel (x, y). stakes: (left, width, top)."""
    for left, width, top in stakes:
        if left - 1 <= x < left + width + 1 and top - 1 <= y < base:
            amount = coverage(lambda u, v: stake_inside(u, v, left, width, top, base), x, y)
            if amount > 0:
                return mix(colour, stake_shade(min(max(x + 0.5, left), left + width - 0.01), left, width), amount)
    return colour


def stake_row(first, count, width, gap, base_top, wave):
    stakes = []
    for i in range(count):
        top = base_top + round(wave * math.sin(i * 1.7))
        stakes.append((first + i * (width + gap), width, top))
    return stakes


def rounded(colour):
    return tuple(clamp8(c) for c in colour)


# ------------------------------------------------------------------ bitmap 2

STARS = [(18, 24), (52, 58), (96, 18), (34, 112), (196, 30), (120, 96), (182, 138), (70, 160), (8, 190),
         (150, 176), (104, 132), (200, 96)]


def side_picture():
    width, height = 212, 424
    stakes = stake_row(-6, 8, 24, 3, 230, 10)
    horizon, base = 330, 352
    beam_top, beam_bottom = 298, 310

    def sky(y):
        # night blue at the top to a pale haze at the horizon
        return mix(NIGHT, DUSK, y / 240) if y < 240 else mix(DUSK, HAZE, (y - 240) / 90)

    def pixel(x, y):
        if y < horizon:
            colour = banded(sky, y, 6)
        else:
            colour = banded(lambda row: mix(GRASS, GRASS_DARK, (row - horizon) / 94), y, 8)
        # a few stars, each a point with a faint cross
        for sx, sy in STARS:
            if (x, y) == (sx, sy):
                colour = STAR
            elif abs(x - sx) + abs(y - sy) == 1:
                colour = mix(colour, STAR, 0.4)
        # a pale moon in two faint rings of light
        d = math.hypot(x + 0.5 - 150, y + 0.5 - 70)
        if d < 40:
            colour = mix(colour, MOON, 0.08 if d >= 31 else 0.16)
            colour = mix(colour, MOON, coverage(lambda u, v: math.hypot(u - 150, v - 70) < 22, x, y))
        # hills in the distance, the far one paler
        far = 300 - 22 * math.exp(-((x - 170) / 60) ** 2)
        near = 318 - 30 * math.exp(-((x - 50) / 70) ** 2)
        if y < horizon:
            colour = mix(colour, HILL_FAR, coverage(lambda u, v: far <= v, x, y))
            colour = mix(colour, HILL, coverage(lambda u, v: near <= v, x, y))
        colour = draw_stakes(colour, x, y, stakes, base)
        # the crossbeam in front of the stakes: a lit top edge and a dark underside
        if beam_top <= y < beam_bottom:
            colour = TIMBER_LIGHT if y == beam_top else (TIMBER_DARK if y >= beam_bottom - 3 else TIMBER)
        # the fence's shadow on the grass
        if base <= y < base + 8:
            colour = mix(colour, (20, 40, 24), 0.5 * (base + 8 - y) / 8)
        return rounded(colour)

    write_rle8(os.path.join(HERE, "picture_side.bmp"), width, height, pixel)


# ------------------------------------------------------------------ bitmap 3

def banner():
    # The page's header lines are drawn in black from about 29% of the width
    # on, so the picture is light from there; the emblem sits on the left in
    # a band with a slanted end.
    width, height = 600, 64
    stakes = stake_row(22, 5, 20, 3, 10, 3)

    def band_edge(v):
        return 158 - v * 0.35

    def pixel(x, y):
        light = banded(lambda row: mix(PAPER, PAPER_DARK, row / 63), y, 4)
        colour = banded(lambda row: mix(NIGHT, DUSK, row / 64), y, 4)
        colour = draw_stakes(colour, x, y, stakes, 56)
        if 36 <= y < 41 and 20 <= x < 22 + 5 * 23 - 1:
            colour = TIMBER_LIGHT if y == 36 else TIMBER_DARK
        if y >= 56:
            colour = GRASS if y < 60 else GRASS_DARK
        # a pale stripe along the slanted end, then the light part
        colour = mix(colour, HAZE, coverage(lambda u, v: u >= band_edge(v), x, y))
        colour = mix(colour, light, coverage(lambda u, v: u >= band_edge(v) + 5, x, y))
        if y == height - 1:
            colour = (160, 170, 180)
        return rounded(colour)

    write_rle8(os.path.join(HERE, "picture_banner.bmp"), width, height, pixel)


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
