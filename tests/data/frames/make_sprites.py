#!/usr/bin/env python3
# Writes the frame fixtures' sprite pictures. Run from this folder:
#   python3 make_sprites.py
# Run-length encoded 32-bit TGA, top-left origin; each picture is as large
# as the sprite showing it (a sprite repeats a smaller picture).
import struct


def write(path, w, h, pixel):
    out = bytearray(struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, w, h, 32, 0x28))
    for y in range(h):
        row = [pixel(x, y) for x in range(w)]
        x = 0
        while x < w:
            run = 1
            while x + run < w and run < 128 and row[x + run] == row[x]:
                run += 1
            r, g, b, a = row[x]
            out += bytes((0x80 | (run - 1), b, g, r, a))
            x += run
    open(path, 'wb').write(out)


def solid(colour):
    return lambda x, y: colour + (255,)


# The layer-order squares.
write('layers/red.tga', 480, 440, solid((255, 0, 0)))
write('layers/yellow.tga', 480, 440, solid((255, 255, 0)))
write('layers/white.tga', 480, 440, solid((255, 255, 255)))


# A badge: orange with a dark frame and a light diagonal.
def badge(x, y):
    if x < 24 or y < 24 or x > 231 or y > 231:
        return (40, 20, 10, 255)
    if abs(x - y) < 24:
        return (250, 240, 200, 255)
    return (240, 130, 20, 255)


write('badge.tga', 256, 256, badge)
