#!/usr/bin/env python3
"""Draws KShared's small icons as PNG files (standard library only).

Run from this folder after changing a drawing; the PNGs are committed.
Each icon is drawn at 4x and averaged down for smooth edges.
"""
import math
import struct
import zlib

SCALE = 4


def png(path, width, height, pixels):
    raw = b"".join(
        b"\x00" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px)
        for y in range(height))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) or None, with x, y in 0..size (floats)."""
    out = []
    n = SCALE * SCALE
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SCALE):
                for sx in range(SCALE):
                    c = shade(px + (sx + 0.5) / SCALE, py + (sy + 0.5) / SCALE)
                    if c:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [int(round(acc[i] / acc[3])) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            out.append((rgb[0], rgb[1], rgb[2], int(round(alpha * 255))))
    return out


def seg_dist(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))


WHITE = (255, 255, 255, 255)


def close_button():
    grey = (0x9A, 0xA0, 0xB4, 255)

    def shade(x, y):
        if seg_dist(x, y, 3, 3, 11, 11) < 1.0 or seg_dist(x, y, 11, 3, 3, 11) < 1.0:
            return grey
        return None
    return render(14, shade)


def round_icon(colour, glyph):
    size, c, r = 24, 12.0, 11.0

    def shade(x, y):
        if math.hypot(x - c, y - c) > r:
            return None
        return WHITE if glyph(x, y) else colour
    return render(size, shade)


def glyph_message(x, y):
    # three dots of a speech line
    return any(math.hypot(x - cx, y - 12) < 1.6 for cx in (7, 12, 17))


def glyph_info(x, y):
    return math.hypot(x - 12, y - 6.5) < 1.7 or seg_dist(x, y, 12, 10, 12, 18) < 1.4


def glyph_warning(x, y):
    return seg_dist(x, y, 12, 5.5, 12, 13.5) < 1.4 or math.hypot(x - 12, y - 17.5) < 1.6


def glyph_critical(x, y):
    return seg_dist(x, y, 8, 8, 16, 16) < 1.3 or seg_dist(x, y, 16, 8, 8, 16) < 1.3


if __name__ == "__main__":
    png("kdialog_close_btn.png", 14, 14, close_button())
    png("messagebox_message.png", 24, 24, round_icon((0x3D, 0x7E, 0xFF, 255), glyph_message))
    png("messagebox_info.png", 24, 24, round_icon((0x1F, 0xB4, 0x6E, 255), glyph_info))
    png("messagebox_warning.png", 24, 24, round_icon((0xF5, 0xA6, 0x23, 255), glyph_warning))
    png("messagebox_critical.png", 24, 24, round_icon((0xE8, 0x4A, 0x4A, 255), glyph_critical))
