#!/usr/bin/env python3
"""Draws the continuous update details window's icon as PNG files: two
arrows chasing each other round a circle over a small page, a job that
keeps its target in step.

Run by hand when the picture changes; the PNG files are kept in the tree
and compiled into the library.
"""
import math

from make_icons import CLEAR, write_png

PAGE = (0xF4, 0xF4, 0xF0, 255)
PAGE_EDGE = (0x60, 0x60, 0x68, 255)
ARROW = (0x20, 0x90, 0x40, 255)


# Two arcs of a ring, each ending in a head pointing on round the circle.
# Coordinates on a 16 grid.
def ring_arrow(fx, fy):
    r = math.hypot(fx - 8, fy - 8)
    angle = math.degrees(math.atan2(8 - fy, fx - 8)) % 360
    for start in (20, 200):
        span = (angle - start) % 360
        if 5.4 <= r <= 7.2 and span <= 140:
            return True
        # The head: a wedge just past the arc's end, widest at its root.
        end = math.radians(start + 140)
        hx, hy = 8 + 6.3 * math.cos(end), 8 - 6.3 * math.sin(end)
        tx, ty = -math.sin(end), -math.cos(end)  # on round the circle
        along = (fx - hx) * tx + (fy - hy) * ty
        across = abs((fx - hx) * ty - (fy - hy) * tx)
        if 0 <= along <= 2.6 and across <= (2.6 - along) * 0.9:
            return True
    return False


def continuous(size):
    s = size / 16.0

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        if ring_arrow(fx, fy):
            return ARROW
        if 5.5 <= fx <= 10.5 and 4.5 <= fy <= 11.5:
            if fx < 6.3 or fx > 9.7 or fy < 5.3 or fy > 10.7:
                return PAGE_EDGE
            return PAGE
        return CLEAR

    return pixel


if __name__ == "__main__":
    for size in (16, 32):
        write_png("continuous_job_%d.png" % size, size, size, continuous(size))
