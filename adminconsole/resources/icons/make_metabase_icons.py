#!/usr/bin/env python3
"""Draws the IIS metabase page's four 16-pixel icons as PNG files: all
application pools, one application pool, a virtual directory (a folder)
and a web site (a globe). Run by hand when a picture changes."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR = (0, 0, 0, 0)


def write_png(name, pixel):
    rows = b""
    for y in range(16):
        row = bytearray([0])
        for x in range(16):
            row += bytes(pixel(x, y))
        rows += bytes(row)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(png)


def pool_at(x, y, left, top):
    # A small drum: three stacked bands.
    if left <= x < left + 8 and top <= y < top + 9:
        band = (y - top) // 3
        shade = (40 + 40 * band, 110 + 30 * band, 60)
        return shade + (255,)
    return None


def one_pool(x, y):
    return pool_at(x, y, 4, 4) or CLEAR


def all_pools(x, y):
    return pool_at(x, y, 7, 6) or pool_at(x, y, 1, 1) or CLEAR


def folder(x, y):
    if 1 <= x <= 6 and 2 <= y <= 3:
        return (200, 160, 40, 255)
    if 1 <= x <= 14 and 4 <= y <= 13:
        edge = x in (1, 14) or y in (4, 13)
        return (170, 130, 20, 255) if edge else (240, 200, 70, 255)
    return CLEAR


def globe(x, y):
    dx, dy = x - 7.5, y - 7.5
    if dx * dx + dy * dy > 49:
        return CLEAR
    if abs(dx) < 0.8 or abs(dy) < 0.8 or abs(dx * dx + dy * dy - 20) < 3:
        return (20, 60, 140, 255)
    return (80, 150, 230, 255)


if __name__ == "__main__":
    write_png("metabase_all_pools.png", all_pools)
    write_png("metabase_app_pool.png", one_pool)
    write_png("metabase_virtual_dir.png", folder)
    write_png("metabase_web_site.png", globe)
