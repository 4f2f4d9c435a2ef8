#!/usr/bin/env python3
"""Draws the internal jobs' command icons (hold, continue, refresh) as PNG files.

Run by hand when a picture changes; the PNG files are kept in the tree and
compiled into the library.
"""
import math
import os

from make_icons import CLEAR, write_png

HERE = os.path.dirname(os.path.abspath(__file__))


def hold(x, y):
    fx, fy = x + 0.5, y + 0.5
    if 3 <= fy <= 13 and (4 <= fx <= 7 or 9 <= fx <= 12):
        return (0xC0, 0x80, 0x10, 255)
    return CLEAR


def resume(x, y):
    fx, fy = x + 0.5, y + 0.5
    if 4 <= fx <= 13 and abs(fy - 8) <= (13 - fx) * 0.6:
        return (0x20, 0x90, 0x30, 255)
    return CLEAR


def refresh(x, y):
    fx, fy = x + 0.5 - 8, y + 0.5 - 8
    r = math.hypot(fx, fy)
    angle = math.degrees(math.atan2(fy, fx))
    if 3.5 <= r <= 6 and not (-60 <= angle <= -10):
        return (0x20, 0x50, 0xC0, 255)
    # The arrow head at the ring's open end.
    if 8 <= x <= 14 and 1 <= y <= 7 and (x - 8) + (7 - y) >= 6:
        return (0x20, 0x50, 0xC0, 255)
    return CLEAR


if __name__ == "__main__":
    write_png("job_hold.png", 16, 16, hold)
    write_png("job_continue.png", 16, 16, resume)
    write_png("job_refresh.png", 16, 16, refresh)
