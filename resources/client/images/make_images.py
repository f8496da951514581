#!/usr/bin/env python3
"""Draws the client shell's pictures (standard library only): the window
buttons of the top band, the account menu arrow, the back, close and quit
full-screen buttons, and the program icon as a Windows icon file.
Run from this folder after changing a drawing; the files are committed.
"""
import math
import struct
import sys
import zlib

sys.path.insert(0, "../../modmgr/images")
from make_images import png, render, seg, box, WHITE  # noqa: E402

BLUE = (0x56, 0xB1, 0xFC, 255)
GREY = (0x9A, 0xA0, 0xB4, 255)
DARK = (0x37, 0xA1, 0xF9, 255)


def glyph_image(w, h, glyph, colour=WHITE):
    return render(w, h, lambda x, y: colour if glyph(x, y) else None)


def ico(path, size, pixels):
    """A 32-bit icon with one image, stored as a bottom-up DIB with its mask."""
    rows = []
    for y in range(size - 1, -1, -1):
        rows.append(b"".join(bytes((p[2], p[1], p[0], p[3])) for p in pixels[y * size:(y + 1) * size]))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = b"\x00" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16))
        f.write(image)


def app_icon(x, y):
    c = 16.0
    d = math.hypot(x - c, y - c)
    if d > 15:
        return None
    # a camera lens in a blue disc
    if abs(d - 6.5) < 1.6 or d < 2.2:
        return WHITE
    return DARK


if __name__ == "__main__":
    png("btn_min.png", 14, 14, glyph_image(14, 14, lambda x, y: seg(x, y, 2, 10, 12, 10) < 1.0))
    png("btn_max.png", 14, 14, glyph_image(14, 14, lambda x, y: box(x, y, 2.5, 2.5, 11.5, 11.5, 0.9)))
    png("btn_close.png", 14, 14, glyph_image(
        14, 14, lambda x, y: seg(x, y, 2.5, 2.5, 11.5, 11.5) < 1.0 or seg(x, y, 11.5, 2.5, 2.5, 11.5) < 1.0))
    png("btn_messages.png", 20, 14, glyph_image(
        20, 14, lambda x, y: box(x, y, 2, 2, 18, 12, 0.9) or seg(x, y, 2, 2, 10, 8) < 0.9
        or seg(x, y, 10, 8, 18, 2) < 0.9))
    png("btn_menu_op.png", 10, 6, glyph_image(
        10, 6, lambda x, y: seg(x, y, 1.5, 1.5, 5, 4.5) < 1.0 or seg(x, y, 5, 4.5, 8.5, 1.5) < 1.0))
    png("btn_back.png", 21, 20, render(21, 20, lambda x, y: None if math.hypot(x - 10.5, y - 10) > 9.5 else (
        WHITE if (seg(x, y, 6, 10, 15, 10) < 1.1 or seg(x, y, 6, 10, 10, 6) < 1.1
                  or seg(x, y, 6, 10, 10, 14) < 1.1) else BLUE)))
    png("kdialog_close_btn.png", 14, 14, glyph_image(
        14, 14, lambda x, y: seg(x, y, 3, 3, 11, 11) < 1.0 or seg(x, y, 11, 3, 3, 11) < 1.0, GREY))
    png("quit_fullscreen.png", 24, 24, glyph_image(
        24, 24, lambda x, y: seg(x, y, 4, 9, 9, 9) < 1.1 or seg(x, y, 9, 9, 9, 4) < 1.1
        or seg(x, y, 15, 4, 15, 9) < 1.1 or seg(x, y, 15, 9, 20, 9) < 1.1
        or seg(x, y, 4, 15, 9, 15) < 1.1 or seg(x, y, 9, 15, 9, 20) < 1.1
        or seg(x, y, 15, 20, 15, 15) < 1.1 or seg(x, y, 15, 15, 20, 15) < 1.1))
    ico("velkoDSQPclient.ico", 32, render(32, 32, app_icon))
