#!/usr/bin/env python3
"""Cuts a rectangle out of an X window dump and writes it as a PNG.

Usage: crop-xwd.py DUMP X Y WIDTH HEIGHT OUT.png

Reads the screen dump that Xvfb keeps in its -fbdir folder (a ZPixmap of
24 or 32 bits a pixel), so that a screenshot needs no image tools.
"""
import struct
import sys
import zlib


def read_dump(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries,
     ncolors) = fields[:20]
    if fmt != 2 or bits_per_pixel not in (24, 32):
        sys.exit("crop-xwd: only 24- and 32-bit ZPixmap dumps are read")
    start = header_size + ncolors * 12
    masks = (red_mask, green_mask, blue_mask)
    return data[start:], width, height, bytes_per_line, bits_per_pixel // 8, byte_order, masks


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__.strip().splitlines()[2])
    pixels, width, height, stride, size, byte_order, masks = read_dump(sys.argv[1])
    x0, y0, w, h = (int(v) for v in sys.argv[2:6])
    if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
        sys.exit("crop-xwd: the rectangle is not inside the screen")
    order = "little" if byte_order == 0 else "big"
    shifts = [shift_of(m) for m in masks]
    rows = []
    for y in range(y0, y0 + h):
        row = bytearray(b"\0")
        for x in range(x0, x0 + w):
            offset = y * stride + x * size
            value = int.from_bytes(pixels[offset:offset + size], order)
            row += bytes((value & m) >> s for m, s in zip(masks, shifts))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(sys.argv[6], "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n"
                  + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
                  + chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
