#!/usr/bin/env python3
"""Draws the information module's pictures: the add button of the types
page (a blue rounded button with a white plus; the page writes the caption
beside the plus). Run it in this folder."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from pictures import png, render  # noqa: E402

BLUE = (0x56, 0xB1, 0xFC, 255)
WHITE = (255, 255, 255, 255)


def add_class(x, y):
    w, h, r = 100.0, 28.0, 4.0
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    plus = (abs(x - 16) <= 1.2 and 8 <= y <= 20) or (abs(y - 14) <= 1.2 and 10 <= x <= 22)
    return WHITE if plus else BLUE


png("button_add_class.png", 100, 28, render(100, 28, add_class))
