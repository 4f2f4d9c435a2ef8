#!/usr/bin/env python3
"""Draws the template dialog's image strip and icons and the new-job
wizard's side images as PNG files.

Run by hand when a picture changes; the PNG files are kept in the tree and
compiled into the library. Plain shapes, so no imaging package is needed.
"""
import math

from make_icons import CLEAR, write_png

MAGENTA = (255, 0, 255, 255)


def page_icon(ox, fill):
    """A sheet of paper with a coloured band, 16 by 16, at column ox."""

    def pixel(x, y):
        lx = x - ox
        if 3 <= lx < 13 and 1 <= y < 15:
            if lx in (3, 12) or y in (1, 14):
                return (0x40, 0x40, 0x48, 255)
            if 4 <= y < 7:
                return fill
            return (0xFF, 0xFF, 0xFF, 255) if (y % 3) else (0xA0, 0xA0, 0xA8, 255)
        return None

    return pixel


def template_strip():
    # Images 0 and 1 are spare; 2 a distribution template, 3 a replication.
    shapes = [page_icon(0, (0xB0, 0xB0, 0xB0, 255)), page_icon(16, (0xB0, 0xB0, 0xB0, 255)),
              page_icon(32, (0xD0, 0x60, 0x20, 255)), page_icon(48, (0x20, 0x60, 0xC0, 255))]

    def pixel(x, y):
        got = shapes[x // 16](x, y)
        return got if got is not None else MAGENTA

    write_png("template_strip.png", 64, 16, pixel)


def scaled_icon(name, size, fill):
    draw = page_icon(0, fill)

    def pixel(x, y):
        got = draw(x * 16 // size, y * 16 // size)
        return got if got is not None else CLEAR

    write_png(name, size, size, pixel)


def side_image(name, top, bottom, motif):
    width, height = 135, 255

    def pixel(x, y):
        t = y / (height - 1)
        base = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        if motif(x, y):
            return (255, 255, 255, 255)
        return base + (255,)

    write_png(name, width, height, pixel)


def arrow(up):
    def motif(x, y):
        cx, cy = 67, 150
        dy = (cy - y) if up else (y - cy)
        if abs(x - cx) <= 8 and -40 <= dy <= 20:
            return True
        return 20 <= dy <= 50 and abs(x - cx) <= (50 - dy)

    return motif


def fan(x, y):
    # One source fanning out to three edges.
    if math.hypot(x - 67, y - 80) <= 14:
        return True
    for ex in (27, 67, 107):
        if math.hypot(x - ex, y - 200) <= 10:
            return True
        if 80 <= y <= 200:
            px = 67 + (ex - 67) * (y - 80) / 120
            if abs(x - px) <= 2:
                return True
    return False


def ring(x, y):
    return 40 <= math.hypot(x - 67, y - 130) <= 50


def clock(x, y):
    r = math.hypot(x - 67, y - 130)
    if 44 <= r <= 50:
        return True
    return (abs(x - 67) <= 2 and 95 <= y <= 130) or (abs(y - 130) <= 2 and 67 <= x <= 92)


def check(x, y):
    return abs(y - (160 + (x - 40))) <= 5 and 30 <= x <= 60 or abs(y - (190 - (x - 60) * 1.5)) <= 5 and 60 <= x <= 105


def blank(x, y):
    return False


J5 = ((0x10, 0x30, 0x70), (0x50, 0x90, 0xD0))
QMT = ((0x10, 0x50, 0x30), (0x50, 0xB0, 0x80))
DIST = ((0x60, 0x28, 0x10), (0xD0, 0x80, 0x40))

# (resource id, colours, motif): the first of a pair is the J5 edition's.
SIDES = [
    (154, J5, ring), (332, J5, blank), (153, QMT, blank),
    (329, J5, arrow(False)), (341, QMT, arrow(False)), (157, J5, arrow(False)),
    (158, J5, arrow(False)), (342, QMT, arrow(False)),
    (155, J5, arrow(True)), (343, QMT, arrow(True)), (328, DIST, fan),
    (156, J5, arrow(True)), (344, QMT, arrow(True)), (331, DIST, fan),
    (325, J5, ring), (160, J5, clock), (161, J5, check),
]

if __name__ == "__main__":
    template_strip()
    for size in (16, 32):
        scaled_icon(f"template_icon_{size}.png", size, (0x20, 0x60, 0xC0, 255))
        scaled_icon(f"wizard_icon_{size}.png", size, (0x20, 0xA0, 0x60, 255))
    for ident, (top, bottom), motif in SIDES:
        side_image(f"wizard_side_{ident}.png", top, bottom, motif)
