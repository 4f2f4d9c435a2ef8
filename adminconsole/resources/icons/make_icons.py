#!/usr/bin/env python3
"""Draws the console's small icons and the job state strip as PNG files.

Run by hand when a picture changes; the PNG files are kept in the tree and
compiled into the library. Plain shapes, so no imaging package is needed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    rows = b""
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


CLEAR = (0, 0, 0, 0)


def lock(size):
    s = size / 16.0

    def pixel(x, y):
        fx, fy = x / s, y / s
        if 3 <= fx < 13 and 7 <= fy < 15:
            return (0x9A, 0x6B, 0x00, 255) if fx < 4 or fx >= 12 or fy >= 14 else (0xE8, 0xB8, 0x20, 255)
        r = math.hypot(fx - 8, fy - 7)
        if fy < 7.5 and 2.5 <= r <= 4.5:
            return (0x70, 0x70, 0x78, 255)
        return CLEAR

    return pixel


def info(size):
    c = (size - 1) / 2.0

    def pixel(x, y):
        r = math.hypot(x - c, y - c)
        if r > size / 2.0:
            return CLEAR
        fx, fy = x / size, y / size
        dot = math.hypot(fx - 0.5, fy - 0.28) < 0.08
        stem = 0.43 <= fx <= 0.57 and 0.42 <= fy <= 0.78
        if dot or stem:
            return (255, 255, 255, 255)
        return (0x1E, 0x5A, 0xC8, 255)

    return pixel


# One 16x16 picture per job state image index, on magenta (the strip's mask).
STATE_COLOURS = [
    (0x80, 0x80, 0x80), (0xE0, 0xC0, 0x20), (0x20, 0xA0, 0x30), (0x20, 0x60, 0xD0),
    (0xD0, 0x20, 0x20), (0xE0, 0x80, 0x20), (0x90, 0x10, 0x10), (0x60, 0x40, 0xC0),
    (0xC0, 0x90, 0x40), (0x20, 0xB0, 0xB0), (0x40, 0x80, 0xF0), (0xA0, 0x30, 0x30),
    (0x30, 0x50, 0x90), (0x40, 0xC0, 0x60), (0x70, 0x20, 0x20), (0x30, 0x90, 0x50),
    (0x80, 0x20, 0x40), (0xB0, 0xB0, 0x30), (0x90, 0x90, 0x40), (0x70, 0x70, 0x30),
]


def state_strip(x, y):
    index, lx = divmod(x, 16)
    r = math.hypot(lx - 7.5, y - 7.5)
    if r <= 6.5:
        return STATE_COLOURS[index] + (255,)
    return (255, 0, 255, 255)


# The job details window's icons: an arrow up (upload) or down (download)
# over a tray.
def job_direction(size, upload):
    s = size / 16.0

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        if 2 <= fx <= 14 and 13 <= fy <= 15:
            return (0x50, 0x50, 0x58, 255)
        head = (2 <= fy <= 7 and abs(fx - 8) <= (fy - 2)) if upload else (
            5 <= fy <= 11 and abs(fx - 8) <= (11 - fy))
        stem = 6.5 <= fx <= 9.5 and ((7 <= fy <= 11) if upload else (1 <= fy <= 5))
        if head or stem:
            return (0x20, 0x80, 0x30, 255) if upload else (0x20, 0x50, 0xC0, 255)
        return CLEAR

    return pixel


# The editable lists' buttons, 16x16: the normal picture and a brighter one
# for the pointer over it.
def list_button(shape, colour):
    def pixel(x, y):
        fx, fy = x + 0.5, y + 0.5
        inside = False
        if shape == "add":
            inside = (6 <= fx <= 10 and 2 <= fy <= 14) or (2 <= fx <= 14 and 6 <= fy <= 10)
        elif shape == "remove":
            inside = 2 <= fx <= 14 and 6 <= fy <= 10
        elif shape == "browse_add":
            folder = 1 <= fx <= 11 and 5 <= fy <= 13 or 1 <= fx <= 5 and 3 <= fy <= 5
            plus = (11 <= fx <= 13 and 8 <= fy <= 16) or (8 <= fx <= 16 and 11 <= fy <= 13)
            if plus:
                return (0x20, 0x90, 0x30, 255)
            inside = folder
        elif shape == "up":
            inside = (fy >= 2 and fy <= 9 and abs(fx - 8) <= (fy - 2)) or (6 <= fx <= 10 and 9 <= fy <= 14)
        elif shape == "down":
            inside = (fy <= 14 and fy >= 7 and abs(fx - 8) <= (14 - fy)) or (6 <= fx <= 10 and 2 <= fy <= 7)
        return colour + (255,) if inside else CLEAR

    return pixel


LIST_BUTTONS = [
    ("list_add", "add", (0x20, 0x80, 0x30)),
    ("list_remove", "remove", (0xB0, 0x20, 0x20)),
    ("list_browse_add", "browse_add", (0xC0, 0x90, 0x30)),
    ("list_move_up", "up", (0x20, 0x50, 0xB0)),
    ("list_move_down", "down", (0x20, 0x50, 0xB0)),
]


def brighter(colour):
    return tuple(min(255, c + 0x40) for c in colour)


# The admin tools wizards' warning sign: a yellow triangle with a dark "!".
def warning(size):
    s = size / 16.0

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        if not (1.5 <= fy <= 15 and abs(fx - 8) <= (fy - 1.5) * 0.52 + 0.4):
            return CLEAR
        if 7.2 <= fx <= 8.8 and (5 <= fy <= 10.5 or 11.8 <= fy <= 13.5):
            return (0x20, 0x20, 0x20, 255)
        return (0xF2, 0xC4, 0x1A, 255)

    return pixel


# The change-password wizard's icon: a key.
def key(size):
    s = size / 32.0

    def pixel(x, y):
        fx, fy = (x + 0.5) / s, (y + 0.5) / s
        ring = 3 <= math.hypot(fx - 10, fy - 16) <= 7
        shaft = 16 <= fx <= 29 and 14.5 <= fy <= 17.5
        bits = (22 <= fx <= 24 or 26 <= fx <= 28) and 17.5 <= fy <= 22
        return (0xC8, 0x9B, 0x22, 255) if ring or shaft or bits else CLEAR

    return pixel


# The wizards' side picture: a blue band fading downwards.
def wizard_side(x, y):
    t = y / 360.0
    return (int(0x1E + 0x60 * t), int(0x5A + 0x70 * t), int(0xC8 + 0x30 * t), 255)


if __name__ == "__main__":
    write_png("ssl_16.png", 16, 16, lock(16))
    write_png("ssl_32.png", 32, 32, lock(32))
    write_png("info_16.png", 16, 16, info(16))
    write_png("info_32.png", 32, 32, info(32))
    for size in (16, 32):
        write_png("job_upload_%d.png" % size, size, size, job_direction(size, True))
        write_png("job_download_%d.png" % size, size, size, job_direction(size, False))
    write_png("job_states.png", 16 * len(STATE_COLOURS), 16, state_strip)
    for name, shape, colour in LIST_BUTTONS:
        write_png(name + ".png", 16, 16, list_button(shape, colour))
        write_png(name + "_over.png", 16, 16, list_button(shape, brighter(colour)))
    write_png("warning_16.png", 16, 16, warning(16))
    for size in (16, 32):
        write_png("password_key_%d.png" % size, size, size, key(size))
    write_png("wizard_side.png", 110, 360, wizard_side)
