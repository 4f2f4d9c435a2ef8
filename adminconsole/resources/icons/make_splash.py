#!/usr/bin/env python3
"""Draws the console's two splash pictures (292 by 171, 24 bits a pixel).

Run by hand when a picture changes; the PNG files are kept in the tree and
compiled into the library. Plain shapes, so no imaging package is needed.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 292, 171


def write_png(name, pixel):
    rows = b""
    for y in range(HEIGHT):
        row = bytearray([0])
        for x in range(WIDTH):
            row += bytes(pixel(x, y))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def splash(top, bottom, band):
    """A vertical gradient with a band across and a frame line."""
    def pixel(x, y):
        if x in (0, WIDTH - 1) or y in (0, HEIGHT - 1):
            return (40, 40, 40)
        if 112 <= y < 124:
            return band
        t = y / (HEIGHT - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
    return pixel


write_png("splash_287.png", splash((24, 70, 140), (120, 170, 220), (250, 190, 40)))
write_png("splash_320.png", splash((20, 110, 70), (140, 210, 160), (240, 240, 240)))
