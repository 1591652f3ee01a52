#!/usr/bin/env python3
"""Draws the placeholder application icon (a blue shield) into ../static at two sizes."""
import pathlib
import struct
import zlib


def shield(x, y):
    # Shield outline in unit coordinates: a flat top that narrows to a point at the bottom.
    if y < 0.1 or y > 0.92:
        return False
    half_width = 0.38 if y < 0.55 else 0.38 * (0.92 - y) / 0.37
    return abs(x - 0.5) <= half_width


def png(size):
    rows = []
    for row in range(size):
        line = bytearray([0])
        for column in range(size):
            x, y = (column + 0.5) / size, (row + 0.5) / size
            if shield(x, y):
                inner = shield(0.5 + (x - 0.5) * 1.25, 0.1 + (y - 0.1) * 1.2)
                line += bytes((37, 99, 235, 255) if inner else (15, 37, 87, 255))
            else:
                line += bytes((0, 0, 0, 0))
        rows.append(bytes(line))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


static = pathlib.Path(__file__).resolve().parent.parent / "static"
(static / "favicon.png").write_bytes(png(128))
(static / "logo.png").write_bytes(png(1024))
