#!/usr/bin/env python3
"""Draws the rollback dialog's big icons as PNG files: a job's page (the
rollback of a replication job) or three linked edges (the rollback of a
distribution), each under an arrow turning back.

Run by hand when a picture changes; the PNG files are kept in the tree and
compiled into the library.
"""
import math

from make_icons import CLEAR, write_png

PAGE = (0xF4, 0xF4, 0xF0, 255)
PAGE_EDGE = (0x60, 0x60, 0x68, 255)
TEXT = (0x90, 0x90, 0x98, 255)
NODE = (0x30, 0x70, 0xC0, 255)
LINK = (0x50, 0x50, 0x58, 255)
ARROW = (0xC0, 0x50, 0x10, 255)


# An arrow turning counter-clockwise over the top left, its head pointing
# down on the left: back to an earlier state. Coordinates on a 16 grid.
def back_arrow(fx, fy):
    r = math.hypot(fx - 8, fy - 8)
    angle = math.degrees(math.atan2(8 - fy, fx - 8))
    if 5.2 <= r <= 7.0 and 15 <= angle <= 175:
        return True
    # The head: a triangle below the arc's left end.
    return 7.4 <= fy <= 12.0 and abs(fx - 1.9) <= (12.0 - fy) * 0.8


def job(size):
    s = size / 16.0

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        if back_arrow(fx, fy):
            return ARROW
        if 5 <= fx <= 12 and 5 <= fy <= 15:
            if fx < 5.8 or fx > 11.2 or fy < 5.8 or fy > 14.2:
                return PAGE_EDGE
            if 6.8 <= fx <= 10.2 and int(fy) in (8, 10, 12):
                return TEXT
            return PAGE
        return CLEAR

    return pixel


def distribution(size):
    s = size / 16.0
    nodes = [(8.5, 7.0), (5.5, 13.0), (11.5, 13.0)]

    def near_segment(fx, fy, a, b, width):
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((fx - ax) * dx + (fy - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(fx - (ax + t * dx), fy - (ay + t * dy)) <= width

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        if back_arrow(fx, fy):
            return ARROW
        for cx, cy in nodes:
            if math.hypot(fx - cx, fy - cy) <= 2.0:
                return NODE
        if near_segment(fx, fy, nodes[0], nodes[1], 0.5) or near_segment(
                fx, fy, nodes[0], nodes[2], 0.5):
            return LINK
        return CLEAR

    return pixel


if __name__ == "__main__":
    for size in (16, 32):
        write_png("rollback_job_%d.png" % size, size, size, job(size))
        write_png("rollback_distribution_%d.png" % size, size, size, distribution(size))
