#!/usr/bin/env python3
"""Writes the monitor's toolbar pictures: buttons.bmp (16-colour, 16 x 15 per
button, side by side, drawn in the standard greys so they take the system
colours) and buttons.toolbar (the command of each picture)."""
import struct

W, H = 16, 15
# Standard 16-colour palette (index: colour).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# Letters used in the pictures below: '.' face (light grey).
KEY = {'.': 7, 'k': 0, 'g': 8, 'w': 15, 'y': 11, 'o': 3, 'n': 4, 'b': 12, 'c': 14, 'r': 9, 'G': 2, 'l': 10}

PICTURES = {
    0xE101: [  # Open: a folder
        "................", "................", "................", "...kkkk.........", "..kyyyyk........",
        ".kyyyyyykkkkkkk.", ".kywywywywywywk.", ".kwyoooooooooooo", ".kyoyyyyyyyyyyo.", ".kwoyyyyyyyyyo..",
        ".kooooooooooooo.", "................", "................", "................", "................"],
    0xE103: [  # Save: a disk
        "................", ".kkkkkkkkkkkkkk.", ".knkwwwwwwwwknk.", ".knkwwwwwwwwknk.", ".knkwwwwwwwwknk.",
        ".knkwwwwwwwwknk.", ".knnkkkkkkkknnk.", ".knnnnnnnnnnnnk.", ".knnkkkkkkkknnk.", ".knnkggkwwwknnk.",
        ".knnkggkwwwknnk.", ".knnkggkwwwknnk.", "..kkkkkkkkkkkkk.", "................", "................"],
    0x8003: [  # Watch: an eye
        "................", "................", "................", "......kkkkk.....", "....kkwwwwwkk...",
        "...kwwwnnnwwwk..", "..kwwwnbbbnwwwk.", ".kwwwwnbkbnwwwwk", "..kwwwnbbbnwwwk.", "...kwwwnnnwwwk..",
        "....kkwwwwwkk...", "......kkkkk.....", "................", "................", "................"],
    0x8004: [  # Clear: a recycle bin
        "................", "......kkkk......", "..kkkkkkkkkkkk..", "..kwwwwwwwwwwk..", "...kGgGgGgGgk...",
        "...kGlGlGlGlk...", "...kGlGlGlGlk...", "...kGlGlGlGlk...", "...kGlGlGlGlk...", "...kGlGlGlGlk...",
        "...kGlGlGlGlk...", "...kGgGgGgGgk...", "....kkkkkkkk....", "................", "................"],
    0xE107: [  # Print: a printer
        "................", ".....kkkkkkkk...", ".....kwwwwwwk...", ".....kwkkkkwk...", ".....kwwwwwwk...",
        "...kkkkkkkkkkkk.", "..kwwwwwwwwwwwk.", "..kw.......ly.k.", "..kggggggggggggk", "..kggggggggggggk",
        "..kkkkkkkkkkkkk.", "...kwwwwwwwwk...", "...kkkkkkkkkk...", "................", "................"],
    0xE140: [  # About: an "i" in a bubble
        "................", ".....kkkkkk.....", "...kkwwwwwwkk...", "..kwwwwnnwwwwk..", "..kwwwwnnwwwwk..",
        ".kwwwwwwwwwwwwk.", ".kwwwwnnnwwwwwk.", ".kwwwwwnnwwwwwk.", ".kwwwwwnnwwwwwk.", "..kwwwwnnwwwwk..",
        "..kwwwnnnnwwwk..", "...kkwwwwwwkk...", ".....kkkwkk.....", ".......kk.......", "................"],
    0xE145: [  # Context help: an arrow and a question mark
        "................", ".k..........nnn.", ".kk........n...n", ".kwk...........n", ".kwwk.........n.",
        ".kwwwk.......n..", ".kwwwwk......n..", ".kwwwwwk........", ".kwwkkkk.....n..", ".kwk.............",
        ".kk.kk..........", ".k...kk.........", ".....kk.........", "................", "................"],
}


def row_bytes(width):
    raw = (width * 4 + 7) // 8
    return (raw + 3) & ~3


def main():
    ids = list(PICTURES)
    width = W * len(ids)
    pixels = [[7] * width for _ in range(H)]
    for n, cid in enumerate(ids):
        for y, line in enumerate(PICTURES[cid]):
            for x, ch in enumerate(line[:W]):
                pixels[y][n * W + x] = KEY[ch]
    stride = row_bytes(width)
    data = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(0, width, 2):
            row.append((pixels[y][x] << 4) | (pixels[y][x + 1] if x + 1 < width else 0))
        row += b"\0" * (stride - len(row))
        data += row
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    with open("buttons.bmp", "wb") as f:
        f.write(header + info + palette + data)
    with open("buttons.toolbar", "wb") as f:
        f.write(struct.pack("<HHHH", 1, W, H, len(ids)) + b"".join(struct.pack("<H", i) for i in ids))


if __name__ == "__main__":
    main()
