#!/usr/bin/env python3
"""Draws KShared's small icons as PNG files (standard library only).

Run from this folder after changing a drawing; the PNGs are committed.
Each icon is drawn at 4x and averaged down for smooth edges.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pictures import png, render as _render, seg_dist  # noqa: E402

SCALE = 4


def render(size, shade, height=None):
    """shade(x, y) -> (r, g, b, a) or None, with x in 0..size and y in
    0..height (floats); height defaults to size."""
    return _render(size, size if height is None else height, shade, SCALE)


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


BLUE = (0x56, 0xB1, 0xFC, 255)
GREY = (0x9A, 0xA0, 0xB4, 255)


def go_back():
    # a round blue button with a white arrow pointing left
    def shade(x, y):
        if math.hypot(x - 10.5, y - 10) > 9.5:
            return None
        arrow = (seg_dist(x, y, 6, 10, 15, 10) < 1.1 or seg_dist(x, y, 6, 10, 10, 6) < 1.1
                 or seg_dist(x, y, 6, 10, 10, 14) < 1.1)
        return WHITE if arrow else BLUE
    return render(21, shade, 20)


def help_button():
    # a grey ring with a question mark
    def shade(x, y):
        d = math.hypot(x - 10, y - 10)
        if 8.0 < d < 9.4:
            return GREY
        a = math.atan2(y - 7.5, x - 10)
        hook = abs(math.hypot(x - 10, y - 7.5) - 3.0) < 1.0 and not (0.3 < a < 2.4)
        stem = seg_dist(x, y, 10, 10.5, 10, 12) < 1.0
        dot = math.hypot(x - 10, y - 14.8) < 1.1
        return GREY if (hook or stem or dot) else None
    return render(20, shade)


def item_close():
    def shade(x, y):
        if seg_dist(x, y, 5, 5, 13, 13) < 0.9 or seg_dist(x, y, 13, 5, 5, 13) < 0.9:
            return GREY
        return None
    return render(18, shade)


def chevron(down):
    def shade(x, y):
        if down:
            hit = seg_dist(x, y, 3, 5, 7, 9) < 0.9 or seg_dist(x, y, 7, 9, 11, 5) < 0.9
        else:
            hit = seg_dist(x, y, 3, 9, 7, 5) < 0.9 or seg_dist(x, y, 7, 5, 11, 9) < 0.9
        return GREY if hit else None
    return render(14, shade)


if __name__ == "__main__":
    png("btn_goback.png", 21, 20, go_back())
    png("btn_help.png", 20, 20, help_button())
    png("btn_item_colose.png", 18, 18, item_close())
    png("comboBox_dropdown.png", 14, 14, chevron(True))
    png("comboBox_dropup.png", 14, 14, chevron(False))
    png("kdialog_close_btn.png", 14, 14, close_button())
    png("messagebox_message.png", 24, 24, round_icon((0x3D, 0x7E, 0xFF, 255), glyph_message))
    png("messagebox_info.png", 24, 24, round_icon((0x1F, 0xB4, 0x6E, 255), glyph_info))
    png("messagebox_warning.png", 24, 24, round_icon((0xF5, 0xA6, 0x23, 255), glyph_warning))
    png("messagebox_critical.png", 24, 24, round_icon((0xE8, 0x4A, 0x4A, 255), glyph_critical))
