"""Small drawing helpers shared by the make_images.py scripts of the
resource folders (standard library only): an RGBA PNG writer and a
supersampling renderer for shapes given as functions."""
import math
import struct
import zlib


def png(path, width, height, pixels):
    """Writes pixels (a row-major list of (r, g, b, a)) as an RGBA PNG."""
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


def render(width, height, shade, scale=4):
    """shade(x, y) -> (r, g, b, a) or None, x and y in pixel units (floats);
    each pixel averages scale x scale samples for smooth edges."""
    out = []
    n = scale * scale
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(scale):
                for sx in range(scale):
                    c = shade(px + (sx + 0.5) / scale, py + (sy + 0.5) / scale)
                    if c:
                        a = c[3] / 255.0
                        for i in range(3):
                            acc[i] += c[i] * a
                        acc[3] += a
            alpha = acc[3] / n
            rgb = [int(round(acc[i] / acc[3])) for i in range(3)] if alpha > 0 else [0, 0, 0]
            out.append((rgb[0], rgb[1], rgb[2], int(round(alpha * 255))))
    return out


def seg_dist(x, y, x0, y0, x1, y1):
    """Distance from (x, y) to the segment (x0, y0)-(x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy))
