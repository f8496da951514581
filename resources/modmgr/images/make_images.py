#!/usr/bin/env python3
"""Draws the module manager's pictures as PNG files (standard library only):
the highlight behind a hovered or selected module button and one icon per
module. Run from this folder after changing a drawing; the PNGs are committed.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pictures import png, render as _render, seg_dist as seg  # noqa: E402

SCALE = 4
WHITE = (255, 255, 255, 255)


def render(width, height, shade):
    return _render(width, height, shade, SCALE)


def box(x, y, x0, y0, x1, y1, w=1.2):
    """Outline of a rectangle."""
    inside = x0 - w <= x <= x1 + w and y0 - w <= y <= y1 + w
    core = x0 + w < x < x1 - w and y0 + w < y < y1 - w
    return inside and not core


def butcursor():
    # a lighter band with a white bar along the bottom edge
    def shade(x, y):
        if y > 80:
            return WHITE
        return (255, 255, 255, 48)
    return render(98, 84, shade)


def icon(glyph):
    return render(32, 32, lambda x, y: WHITE if glyph(x, y) else None)


def g_monitor(x, y):  # a camera
    return box(x, y, 4, 10, 21, 24) or (seg(x, y, 22, 14, 28, 11) < 1.2 or seg(x, y, 22, 20, 28, 23) < 1.2
                                        or seg(x, y, 28, 11, 28, 23) < 1.2)


def g_schoolbus(x, y):  # a bus with two wheels
    return (box(x, y, 4, 7, 28, 23) or seg(x, y, 4, 15, 28, 15) < 1.0
            or abs(math.hypot(x - 10, y - 25) - 2.5) < 1.1 or abs(math.hypot(x - 22, y - 25) - 2.5) < 1.1)


def g_info(x, y):  # a house
    return (seg(x, y, 4, 15, 16, 5) < 1.2 or seg(x, y, 16, 5, 28, 15) < 1.2
            or box(x, y, 8, 14, 24, 27) or seg(x, y, 14, 27, 14, 20) < 1.1 or seg(x, y, 18, 27, 18, 20) < 1.1
            or seg(x, y, 14, 20, 18, 20) < 1.1)


def g_attendance(x, y):  # a calendar with a tick
    return (box(x, y, 5, 7, 27, 27) or seg(x, y, 5, 12, 27, 12) < 1.0
            or seg(x, y, 11, 19, 15, 23) < 1.3 or seg(x, y, 15, 23, 22, 16) < 1.3)


def g_health(x, y):  # a cross
    return box(x, y, 12, 5, 20, 27) and not (12 < x < 20 and 13 < y < 19) or \
        box(x, y, 4, 12, 28, 20) and not (11 < x < 21)


def g_data(x, y):  # three bars
    return (seg(x, y, 4, 27, 28, 27) < 1.0 or box(x, y, 7, 17, 11, 26, 1.0)
            or box(x, y, 14, 9, 18, 26, 1.0) or box(x, y, 21, 13, 25, 26, 1.0))


if __name__ == "__main__":
    png("butcursor.png", 98, 84, butcursor())
    for name, glyph in [("monitor", g_monitor), ("schoolbus", g_schoolbus), ("info", g_info),
                        ("attendance", g_attendance), ("health", g_health), ("data", g_data)]:
        png("module_%s.png" % name, 32, 32, icon(glyph))
