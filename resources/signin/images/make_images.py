#!/usr/bin/env python3
"""Draws the sign-in pictures as PNG files (standard library only).

Run from this folder after changing a drawing; the PNGs are committed.
Small icons are drawn at 4x and averaged down for smooth edges.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pictures import png as write_png, render, seg_dist  # noqa: E402

BLUE = (86, 177, 252)
DARK = (31, 35, 62)
GREY = (140, 143, 160)



def rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background(x, y):
    # Soft blue wash from top left to bottom right with two pale rings and a
    # row of small hills: a calm backdrop for the logo.
    t = (x / 360.0 + y / 480.0) / 2
    c = mix((120, 196, 255), (64, 140, 235), t)
    for cx, cy, r in ((60, 70, 90), (320, 400, 120)):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) < 10:
            c = mix(c, (255, 255, 255), 0.12)
    hill = 420 + 18 * math.sin(x / 38.0)
    if y > hill:
        c = mix(c, (255, 255, 255), 0.18)
    return c + (255,)


def logo(x, y):
    # White rounded tile with a blue house and a small round window.
    if not rounded(x, y, 2, 2, 90, 92, 18):
        return None
    roof = y >= 22 and y <= 48 and abs(x - 46) <= (y - 22) * 1.15 + 1
    body = 46 <= y <= 74 and 24 <= x <= 68
    window = math.hypot(x - 46, y - 58) <= 8
    if (roof or body) and not window:
        return BLUE + (255,)
    return (255, 255, 255, 255)


def stroke(points, width, color):
    def shade(x, y):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            if seg_dist(x, y, ax, ay, bx, by) <= width / 2:
                return color + (255,)
        return None
    return shade


def unchecked(x, y):
    if rounded(x, y, 1, 1, 19, 19, 3) and not rounded(x, y, 2.5, 2.5, 17.5, 17.5, 2):
        return (197, 197, 214, 255)
    return None


def checked(x, y):
    if not rounded(x, y, 1, 1, 19, 19, 3):
        return None
    if seg_dist(x, y, 5, 10, 8.5, 13.5) <= 1.2 or seg_dist(x, y, 8.5, 13.5, 15, 6.5) <= 1.2:
        return (255, 255, 255, 255)
    return BLUE + (255,)


def button(x, y):
    if not rounded(x, y, 0, 0, 300, 44, 22):
        return None
    return mix((98, 188, 255), (58, 140, 240), x / 300.0) + (255,)


def main():
    write_png("login_background.png", 360, 480, render(360, 480, background, scale=1))
    write_png("login_log.png", 92, 94, render(92, 94, logo, scale=2))
    write_png("login_min.png", 14, 14, render(14, 14, stroke([(2, 7), (12, 7)], 1.6, GREY)))
    write_png("login_close.png", 14, 14, render(14, 14, lambda x, y: stroke([(2, 2), (12, 12)], 1.6, GREY)(x, y)
                                                or stroke([(12, 2), (2, 12)], 1.6, GREY)(x, y)))
    write_png("login_goback.png", 14, 14, render(14, 14, stroke([(9, 2), (4, 7), (9, 12)], 1.6, DARK)))
    write_png("login_uncheck.png", 20, 20, render(20, 20, unchecked))
    write_png("login_checked.png", 20, 20, render(20, 20, checked))
    write_png("login_btn_background.png", 300, 44, render(300, 44, button, scale=2))


if __name__ == "__main__":
    main()
