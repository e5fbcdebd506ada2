#!/usr/bin/env python3
"""Draws the add-device flow's animations as GIF files, each at its own size (<name>.gif) and at
twice that size (<name>@2x.gif): a watch whose orange ring pulses while it waits to pair, a band
whose lights blink, and a band on a wrist with a pulse running across its screen.

    make-animations.py --out <folder> <name>...

Plain Python: the pictures are drawn into palette indexes and written with the GIF's own LZW
coding, so the build needs nothing beyond the interpreter."""

import argparse
import math
import os
import struct
import sys

# Transparent white, almost black, blue, orange, light blue, grey, dark blue, green.
PALETTE = [(253, 253, 253), (36, 36, 36), (51, 150, 207), (255, 153, 0),
           (5, 187, 239), (204, 204, 204), (19, 69, 97), (32, 200, 43)]
WHITE, BLACK, BLUE, ORANGE, LIGHT, GREY, DARK, GREEN = range(8)
SIZE = 150


class Canvas:
    def __init__(self, scale):
        self.scale = scale
        self.n = SIZE * scale
        self.pixels = bytearray([WHITE]) * (self.n * self.n)

    def _span(self, value):
        return int(round(value * self.scale))

    def fill(self, test, colour, box):
        x0, y0, x1, y1 = (max(0, self._span(v)) for v in box)
        x1, y1 = min(self.n, x1), min(self.n, y1)
        for y in range(y0, y1):
            fy = (y + 0.5) / self.scale
            row = y * self.n
            for x in range(x0, x1):
                if test((x + 0.5) / self.scale, fy):
                    self.pixels[row + x] = colour

    def rect(self, x, y, w, h, colour, radius=0.0):
        def inside(px, py):
            dx = max(x + radius - px, 0, px - (x + w - radius))
            dy = max(y + radius - py, 0, py - (y + h - radius))
            return dx * dx + dy * dy <= radius * radius
        self.fill(inside, colour, (x, y, x + w, y + h))

    def disc(self, cx, cy, r, colour):
        self.fill(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r, colour, (cx - r, cy - r, cx + r, cy + r))

    def ring(self, cx, cy, r, width, colour):
        inner = max(0.0, r - width)
        self.fill(lambda px, py: inner * inner <= (px - cx) ** 2 + (py - cy) ** 2 <= r * r, colour,
                  (cx - r, cy - r, cx + r, cy + r))


def watch(canvas, ring_radius=None):
    canvas.rect(57, 6, 36, 138, BLUE, 9)
    if ring_radius:
        canvas.ring(75, 75, ring_radius, 5, ORANGE)
    canvas.disc(75, 75, 33, BLACK)
    canvas.disc(75, 75, 26, LIGHT)


def band(canvas):
    canvas.rect(57, 6, 36, 138, DARK, 9)
    canvas.rect(50, 45, 50, 60, BLACK, 8)
    canvas.rect(56, 52, 38, 46, LIGHT, 4)


def pair_ring(frame, canvas):
    watch(canvas, 38 + (frame % 8) * 3)


def pair_lights(frame, canvas):
    band(canvas)
    for i in range(3):
        if (frame + i) % 3 == 0:
            canvas.disc(63 + i * 12, 75, 4, BLUE)


def wear(frame, canvas):
    canvas.rect(20, 60, 110, 30, GREY, 14)  # the wrist
    band(canvas)
    points = [(58, 80), (66, 80), (70, 64), (76, 90), (80, 75), (92, 75)]
    reach = 58 + (frame % 8) * 5
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        steps = 12
        for s in range(steps + 1):
            x = x0 + (x1 - x0) * s / steps
            y = y0 + (y1 - y0) * s / steps
            if x <= reach:
                canvas.disc(x, y, 1.6, GREEN)


ANIMATIONS = {
    "Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle": (pair_ring, 8, 12),
    "Ostrel_Add_Help_trunnelfit_PAIR": (pair_lights, 6, 25),
    "Ostrel_Setup_Tip_Wear": (wear, 8, 12),
}


def lzw(indexes, min_code_size):
    """The GIF flavour of LZW: variable-width codes, least significant bit first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, width = reset()
    emit(clear, width)
    current = b""
    for value in indexes:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        emit(table[current], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table, next_code, width = reset()
        current = bytes([value])
    if current:
        emit(table[current], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(frames, size, delay):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", size, size, 0xF2, 0, 0)  # global table of 8 colours
    for r, g, b in PALETTE:
        data += bytes([r, g, b])
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # repeat for ever
    for pixels in frames:
        # Each frame replaces the last on a transparent ground (colour 0).
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", delay) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        data += b"\x03"
        coded = lzw(pixels, 3)
        for i in range(0, len(coded), 255):
            chunk = coded[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True)
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in args.names:
        if name not in ANIMATIONS:
            sys.exit("make-animations.py: no animation named " + name)
        draw, count, delay = ANIMATIONS[name]
        for scale, suffix in ((1, ""), (2, "@2x")):
            frames = []
            for frame in range(count):
                canvas = Canvas(scale)
                draw(frame, canvas)
                frames.append(canvas.pixels)
            path = os.path.join(args.out, name + suffix + ".gif")
            with open(path + ".tmp", "wb") as f:
                f.write(gif(frames, SIZE * scale, delay))
            os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
