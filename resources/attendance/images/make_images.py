#!/usr/bin/env python3
"""Draws the attendance module's legend pictures (40 x 20): "正常" on the
white of a present day, "缺勤" on the red of an absent day and "休息" on the
grey of a rest day. The characters are drawn as strokes on a 12 x 12 grid.
Run it in this folder."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pictures import png, render, seg_dist  # noqa: E402


def box(x0, y0, x1, y1):
    return [(x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)]


GLYPHS = {
    "正": [(1, 1, 11, 1), (6, 1, 6, 11), (6, 6, 10, 6), (2.5, 5, 2.5, 11), (0.5, 11, 11.5, 11)],
    "常": [(6, 0, 6, 2), (3, 0.5, 4, 2), (9, 0.5, 8, 2), (1, 3, 11, 3), (1, 3, 1, 4.5), (11, 3, 11, 4.5)]
    + box(4, 4.5, 8, 6.5) + [(2, 8, 10, 8), (2, 8, 2, 11), (10, 8, 10, 10.5), (6, 7, 6, 12)],
    "缺": [(1.5, 0.5, 0.5, 2.5), (1, 2, 5, 2), (0.5, 4.5, 5.5, 4.5), (3, 2, 3, 10), (1, 7, 1, 10),
           (1, 10, 5, 10), (5, 7, 5, 10), (7, 3, 11, 3), (11, 3, 11, 6), (6.5, 6, 11.5, 6),
           (9, 1, 9, 6), (9, 6, 6.5, 11.5), (9, 7, 11.5, 11.5)],
    "勤": [(0.5, 1.5, 6, 1.5), (2, 0.3, 2, 3), (4.5, 0.3, 4.5, 3)] + box(1, 4, 5.5, 6.5)
    + [(1, 5.25, 5.5, 5.25), (3.25, 4, 3.25, 11), (0.5, 8.5, 6, 8.5), (0, 11, 6.5, 11),
       (7, 4, 11.5, 4), (11.5, 4, 11, 11.5), (11, 11.5, 10, 11), (9, 1, 9, 6), (9, 6, 7, 11.5)],
    "休": [(3, 0.5, 0.5, 5.5), (2, 3.5, 2, 12), (4, 4, 11.5, 4), (7.75, 0.5, 7.75, 12),
           (7.75, 4, 4, 10), (7.75, 4, 11.5, 10)],
    "息": [(5, 0, 4, 1.5)] + box(2.5, 1.5, 9.5, 7) + [(2.5, 3.3, 9.5, 3.3), (2.5, 5.1, 9.5, 5.1),
                                                      (1, 9, 0.5, 11), (3, 8.5, 3, 11.5), (3, 11.5, 9, 11.5),
                                                      (9, 11.5, 9.5, 10), (5.5, 8.5, 6.5, 10), (10, 8.5, 11.5, 10.5)],
}


def legend(text, background, ink, border=None):
    strokes = []
    for i, ch in enumerate(text):
        ox, oy = 7.5 + i * 13.0, 4.0
        strokes += [(x0 + ox, y0 + oy, x1 + ox, y1 + oy) for (x0, y0, x1, y1) in GLYPHS[ch]]

    def shade(x, y):
        if any(seg_dist(x, y, *s) <= 0.6 for s in strokes):
            return ink
        if border and (x < 1 or y < 1 or x > 39 or y > 19):
            return border
        return background
    return render(40, 20, shade)


def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


png("img_normal.png", 40, 20, legend("正常", rgb("#FFFFFF"), rgb("#222222"), rgb("#D0D1DD")))
png("img_absenteeism.png", 40, 20, legend("缺勤", rgb("#FA5E5F"), rgb("#FFFFFF")))
png("img_rest.png", 40, 20, legend("休息", rgb("#F5F6F7"), rgb("#7B84A3")))
