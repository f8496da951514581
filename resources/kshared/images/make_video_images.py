#!/usr/bin/env python3
"""Draws the pictures of the video cells and the single-camera view (standard
library only), with the helpers of make_images.py.

Run from this folder after changing a drawing; the files are committed.
"""
import math

from make_images import png, render, seg_dist

WHITE = (255, 255, 255)


def disc_icon(size, colour, glyph):
    """A round button of `colour` with a white glyph(x, y) -> bool."""
    r = size / 2.0

    def shade(x, y):
        d = math.hypot(x - r, y - r)
        if d > r - 0.5:
            return None
        if glyph(x / size, y / size):
            return WHITE + (255,)
        return colour + (220,)
    return render(size, shade)


def plus(x, y):
    return (abs(x - 0.5) < 0.07 and 0.25 < y < 0.75) or (abs(y - 0.5) < 0.07 and 0.25 < x < 0.75)


def minus(x, y):
    return abs(y - 0.5) < 0.07 and 0.25 < x < 0.75


def star(x, y):
    # Five-pointed star by its polar outline.
    dx, dy = x - 0.5, y - 0.52
    a = math.atan2(dy, dx) + math.pi / 2
    k = (a % (2 * math.pi / 5)) / (2 * math.pi / 5)
    edge = 0.16 + 0.16 * abs(1 - 2 * k)
    return math.hypot(dx, dy) < edge


def corners(inward):
    """Four corner brackets: outward (maximise) or inward (restore)."""
    def glyph(x, y):
        w = 0.07
        for cx, cy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
            sx = 1 if cx < 0.5 else -1
            sy = 1 if cy < 0.5 else -1
            if inward:
                sx, sy = -sx, -sy
                cx, cy = cx + 0.12 * -sx, cy + 0.12 * -sy
            if abs(y - cy) < w and 0 <= (x - cx) * sx < 0.2:
                return True
            if abs(x - cx) < w and 0 <= (y - cy) * sy < 0.2:
                return True
        return False
    return glyph


def arrow_button(width, height, left, alpha):
    """A tall half-transparent bar with a chevron, for stepping cameras."""
    def shade(x, y):
        u, v = x / width, y / height
        tip = 0.3 if left else 0.7
        back = 0.7 if left else 0.3
        d = min(seg_dist(u * width, v * height, back * width, 0.3 * height, tip * width, 0.5 * height),
                seg_dist(u * width, v * height, tip * width, 0.5 * height, back * width, 0.7 * height))
        if d < 2.2:
            return WHITE + (255,)
        return (0, 0, 0, alpha)
    return render(width, shade, height)


def camera_picture(width, height, crossed):
    """Grey camera outline on the cell colour; crossed for a missing address."""
    def shade(x, y):
        u, v = x / width, y / height
        body = 0.3 < u < 0.62 and 0.38 < v < 0.62
        lens = 0.62 <= u < 0.72 and abs(v - 0.5) < (u - 0.62) * 1.2 + 0.05
        if crossed and (seg_dist(u, v, 0.25, 0.25, 0.75, 0.75) < 0.03 or
                        seg_dist(u, v, 0.25, 0.75, 0.75, 0.25) < 0.03):
            return (200, 60, 60, 255)
        if body or lens:
            return (120, 124, 140, 255)
        return (208, 209, 221, 0 if crossed else 255)
    return render(width, shade, height)


def gif(path, width, height, palette, frames, delay_cs):
    """Animated GIF without compression: every code stays 8 bits wide
    because the code table is reset before it can grow."""
    def sub_blocks(data):
        out = b""
        for i in range(0, len(data), 255):
            part = data[i:i + 255]
            out += bytes([len(part)]) + part
        return out + b"\x00"

    def lzw(indices):
        # Minimum code size 7: codes 0..127 literal, 128 clear, 129 end, and
        # codes are 8 bits; a clear every 126 literals keeps the width.
        bits, nbits = 0, 0
        out = bytearray()

        def put(code):
            nonlocal bits, nbits
            bits |= code << nbits
            nbits += 8
            while nbits >= 8:
                out.append(bits & 0xFF)
                bits >>= 8
                nbits -= 8
        put(128)
        for i, p in enumerate(indices):
            if i and i % 126 == 0:
                put(128)
            put(p)
        put(129)
        return bytes(out)

    pal = list(palette) + [(0, 0, 0)] * (128 - len(palette))
    with open(path, "wb") as f:
        f.write(b"GIF89a" + width.to_bytes(2, "little") + height.to_bytes(2, "little"))
        f.write(bytes([0xF6, 0, 0]))  # global table of 128 colours
        f.write(b"".join(bytes(c) for c in pal))
        f.write(b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00")  # loop for ever
        for frame in frames:
            f.write(b"\x21\xF9\x04\x05" + delay_cs.to_bytes(2, "little") + b"\x00\x00")
            f.write(b"\x2C\x00\x00\x00\x00" + width.to_bytes(2, "little") +
                    height.to_bytes(2, "little") + b"\x00")
            f.write(b"\x07" + sub_blocks(lzw(frame)))
        f.write(b"\x3B")


def buffering(size=54, count=12):
    """A ring of dots, one bright dot walking round; palette index 0 is
    transparent."""
    palette = [(0, 0, 0)] + [(255 - 12 * i, 255 - 12 * i, 255 - 12 * i) for i in range(count)]
    frames = []
    for step in range(count):
        frame = []
        for y in range(size):
            for x in range(size):
                idx = 0
                for k in range(count):
                    a = 2 * math.pi * k / count
                    cx = size / 2 + math.cos(a) * size * 0.36
                    cy = size / 2 + math.sin(a) * size * 0.36
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) < size * 0.07:
                        idx = 1 + (k - step) % count
                frame.append(idx)
        frames.append(frame)
    gif("buffering.gif", size, size, palette, frames, 8)


if __name__ == "__main__":
    blue, green, red = (40, 120, 220), (40, 170, 90), (210, 70, 60)
    png("vedio_add.png", 24, 24, disc_icon(24, blue, plus))
    png("vedio_importent.png", 24, 24, disc_icon(24, green, star))
    png("vedio_remove.png", 24, 24, disc_icon(24, red, minus))
    png("vedio_max.png", 24, 24, disc_icon(24, (60, 60, 60), corners(False)))
    png("vedio_normal.png", 24, 24, disc_icon(24, (60, 60, 60), corners(True)))
    png("vedio_background.png", 160, 120, camera_picture(160, 120, False))
    png("vedio_error.png", 54, 54, camera_picture(54, 54, True))
    png("btn_prev_normal.png", 33, 60, arrow_button(33, 60, True, 70))
    png("btn_prev_enable.png", 33, 60, arrow_button(33, 60, True, 150))
    png("btn_next_normal.png", 33, 60, arrow_button(33, 60, False, 70))
    png("btn_next_enable.png", 33, 60, arrow_button(33, 60, False, 150))
    buffering()
