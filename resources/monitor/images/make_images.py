#!/usr/bin/env python3
"""Draws the monitor module's small pictures (full-screen button, tree check
boxes and branch marks) as PNG files. Run it in this folder."""
import struct
import zlib

BLUE = (0x56, 0xB1, 0xFC, 255)
GREY = (0xD0, 0xD1, 0xDD, 255)
DARK = (0x99, 0x99, 0xA6, 255)
WHITE = (255, 255, 255, 255)
NONE = (0, 0, 0, 0)


def png(name, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def fullscreen(x, y):
    # Four corner brackets.
    edge = x in (2, 3, 20, 21) or y in (2, 3, 20, 21)
    corner = (x < 9 or x > 14) and (y < 9 or y > 14)
    inside = 2 <= x <= 21 and 2 <= y <= 21
    return BLUE if edge and corner and inside else NONE


def box(fill):
    def pixel(x, y):
        if x in (0, 17) or y in (0, 17):
            return BLUE if fill != "unchecked" else GREY
        if fill == "checked":
            # A tick: two strokes.
            if (4 <= x <= 7 and abs(y - (x + 5)) <= 1) or (7 <= x <= 13 and abs(y - (19 - x)) <= 1):
                return WHITE
            return BLUE
        if fill == "partial":
            return BLUE if 4 <= x <= 13 and 4 <= y <= 13 else WHITE
        return WHITE
    return pixel


def arrow(opened):
    def pixel(x, y):
        if opened:
            return DARK if 4 <= y <= 8 and abs(x - 6) <= (8 - y) else NONE
        return DARK if 4 <= x <= 8 and abs(y - 6) <= (8 - x) else NONE
    return pixel


png("btn_fullscreen.png", 24, 24, fullscreen)
png("treeitem_check_checked.png", 18, 18, box("checked"))
png("treeitem_check_unchecked.png", 18, 18, box("unchecked"))
png("treeitem_check_partically.png", 18, 18, box("partial"))
png("treeitem_closed.png", 13, 13, arrow(False))
png("treeitem_opened.png", 13, 13, arrow(True))
png("stylesheet-vline.png", 13, 13, lambda x, y: DARK if x == 6 else NONE)
png("stylesheet-branch-more.png", 13, 13, lambda x, y: DARK if x == 6 or (y == 6 and x > 6) else NONE)
png("stylesheet-branch-end.png", 13, 13, lambda x, y: DARK if (x == 6 and y <= 6) or (y == 6 and x > 6) else NONE)
