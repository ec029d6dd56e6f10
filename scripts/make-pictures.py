#!/usr/bin/env python3
"""Draws the button pictures and the program icon of the window.

Writes, into ui/pictures/:
  SpeedButtonDoIt.bmp  32 x 16, two 16 x 16 frames: a grey loudspeaker with a
                       black outline, seen from the side, red sound strokes;
  SpeedButtonExit.bmp  36 x 18, two 18 x 18 frames: a doorway with a navy
                       frame, magenta/purple and cyan/white checkered halves,
                       a grey step and a small sign with a green bar;
  Tindrel2-16.png      the icon, a green-and-yellow loudspeaker sending out
  Tindrel2-32.png      yellow rays; the 32 x 32 one is the 16 x 16 drawing at
                       double size without the black lines;
  Tindrel2.ico         both icon pictures in one Windows icon file.

All are 16-colour pictures in the standard 16-colour palette. Olive is the
transparent colour: the button code takes it from the bottom-left pixel,
and the icons mark it transparent in the PNG and in the icon file's mask.

The second frame of each button picture is the greyed copy that a disabled
button would show.
"""
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "ui" / "pictures"

# The standard 16-colour palette, one letter per entry.
PALETTE = [
    ("k", (0, 0, 0)),        # black
    ("m", (128, 0, 0)),      # maroon
    ("g", (0, 128, 0)),      # green
    (".", (128, 128, 0)),    # olive: transparent
    ("n", (0, 0, 128)),      # navy
    ("p", (128, 0, 128)),    # purple
    ("t", (0, 128, 128)),    # teal
    ("s", (192, 192, 192)),  # silver
    ("d", (128, 128, 128)),  # grey
    ("r", (255, 0, 0)),      # red
    ("l", (0, 255, 0)),      # lime
    ("y", (255, 255, 0)),    # yellow
    ("b", (0, 0, 255)),      # blue
    ("M", (255, 0, 255)),    # magenta
    ("c", (0, 255, 255)),    # cyan
    ("w", (255, 255, 255)),  # white
]
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}
TRANSPARENT = "."


def grid(text):
    rows = [row.strip() for row in text.strip().splitlines()]
    width = len(rows[0])
    assert all(len(row) == width for row in rows), "ragged picture"
    for row in rows:
        assert all(ch in INDEX for ch in row), f"unknown colour in {row!r}"
    return rows


# A loudspeaker from the side: magnet on the left, cone opening to the right,
# three short sound strokes.
SPEAKER = grid("""
................
..........k.....
.........kk.....
........ksk.....
.......kssk..r..
..kkkkkdssk.r...
..kssskdssk...r.
..kssskdssk.r.r.
..kssskdssk.r.r.
..kssskdssk...r.
..kkkkkdssk.r...
.......kssk..r..
........ksk.....
.........kk.....
..........k.....
................
""")

# A doorway under a sign, standing on a step.
DOORWAY = grid("""
..................
.....nnnnnnnn.....
.....nwggggwn.....
.....nnnnnnnn.....
........nn........
...nnnnnnnnnnnn...
...nMpMpMcwcwcn...
...npMpMpwcwcwn...
...nMpMpMcwcwcn...
...npMpMpwcwcwn...
...nMpMpMcwcwcn...
...npMpMpwcwcwn...
...nMpMpMcwcwcn...
...npMpMpwcwcwn...
...nMpMpMcwcwcn...
...nnnnnnnnnnnn...
.ssssssssssssssss.
.dddddddddddddddd.
""")

# The icon: a green-and-yellow loudspeaker with yellow rays, outlined in black.
ICON = grid("""
................
.........k....y.
........kk..y...
.......kyk......
......kyyk...y..
.kkkkkgyyk.y....
.kgggkgyyk......
.kgggkgyyk.yyyy.
.kgggkgyyk......
.kgggkgyyk.y....
.kkkkkgyyk...y..
......kyyk......
.......kyk..y...
........kk....y.
.........k......
................
""")


def greyed(rows):
    """The disabled look: dark parts grey, light parts silver."""
    out = []
    for row in rows:
        line = ""
        for ch in row:
            if ch == TRANSPARENT:
                line += ch
            else:
                r, g, b = PALETTE[INDEX[ch]][1]
                line += "s" if (r * 30 + g * 59 + b * 11) / 100 > 140 else "d"
        out.append(line)
    return out


def side_by_side(a, b):
    return [x + y for x, y in zip(a, b)]


def doubled(rows):
    out = []
    for row in rows:
        line = "".join(ch * 2 for ch in row)
        out += [line, line]
    return out


def without_outline(rows):
    """Black lines give way to the colour of a painted neighbour."""
    out = [list(row) for row in rows]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch != "k":
                continue
            fill = TRANSPARENT
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if 0 <= ny < len(rows) and 0 <= nx < len(row) and rows[ny][nx] not in ("k", TRANSPARENT):
                    fill = rows[ny][nx]
                    break
            out[y][x] = fill
    return ["".join(row) for row in out]


def packed_rows(rows):
    """4-bit indices, two pixels a byte, high nibble first."""
    for row in rows:
        idx = [INDEX[ch] for ch in row]
        if len(idx) % 2:
            idx.append(0)
        yield bytes((idx[i] << 4) | idx[i + 1] for i in range(0, len(idx), 2))


def write_bmp(path, rows):
    width, height = len(rows[0]), len(rows)
    stride = ((width * 4 + 31) // 32) * 4
    pixels = b"".join(r.ljust(stride, b"\0") for r in reversed(list(packed_rows(rows))))
    palette = b"".join(bytes((b, g, r, 0)) for _, (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 3780, 3780, 16, 0)
    path.write_bytes(header + info + palette + pixels)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, rows):
    width, height = len(rows[0]), len(rows)
    raw = b"".join(b"\0" + r for r in packed_rows(rows))
    alpha = bytes(0 if letter == TRANSPARENT else 255 for letter, _ in PALETTE[: INDEX[TRANSPARENT] + 1])
    path.write_bytes(
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0))
        + png_chunk(b"PLTE", b"".join(bytes(rgb) for _, rgb in PALETTE))
        + png_chunk(b"tRNS", alpha)
        + png_chunk(b"IDAT", zlib.compress(raw, 9))
        + png_chunk(b"IEND", b"")
    )


def icon_image(rows):
    """One image of an icon file: a 16-colour bitmap of double height (the
    colours, then the mask), the transparent pixels black in the colours
    and set in the mask."""
    width, height = len(rows[0]), len(rows)
    colours = [row.replace(TRANSPARENT, "k") for row in rows]
    stride = ((width * 4 + 31) // 32) * 4
    pixels = b"".join(r.ljust(stride, b"\0") for r in reversed(list(packed_rows(colours))))
    mask_stride = ((width + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = 0
        for ch in row:
            bits = (bits << 1) | (ch == TRANSPARENT)
        mask += bits.to_bytes((width + 7) // 8, "big").ljust(mask_stride, b"\0")
    palette = b"".join(bytes((b, g, r, 0)) for _, (r, g, b) in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    return info + palette + pixels + mask


def write_ico(path, images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    data = b""
    for rows in images:
        image = icon_image(rows)
        width, height = len(rows[0]), len(rows)
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 16, 0, 1, 4, len(image), offset + len(data))
        data += image
    path.write_bytes(header + entries + data)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, rows in (("SpeedButtonDoIt", SPEAKER), ("SpeedButtonExit", DOORWAY)):
        assert rows[-1][0] == TRANSPARENT, "the bottom-left pixel gives the transparent colour"
        write_bmp(OUT / f"{name}.bmp", side_by_side(rows, greyed(rows)))
    write_png(OUT / "Tindrel2-16.png", ICON)
    large = doubled(without_outline(ICON))
    write_png(OUT / "Tindrel2-32.png", large)
    write_ico(OUT / "Tindrel2.ico", [ICON, large])


if __name__ == "__main__":
    main()
