#!/usr/bin/env python3
"""Draws the program's artwork: the logo band (logo.bmp), the program icon (olvaren.ico, 32x32 and 16x16)
the ten launcher icons (launch0.ico to launch9.ico, 16x16) and the indicator bar's icons (bar-*.ico, 16x16).  Usage: make-artwork.py OUTPUT_DIR"""
import os
import struct
import sys

# A 5x7 pixel font for the few letters the artwork uses.
FONT = {
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '5': ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    '7': ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
}

AMBER = (0xFF, 0xA5, 0x1C)
TEAL = (0x1C, 0x9C, 0xA8)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0, 0, 0)


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def text(img, x, y, s, colour, scale=1):
    for ch in s:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == '1':
                    for dy in range(scale):
                        for dx in range(scale):
                            px, py = x + gx * scale + dx, y + gy * scale + dy
                            if 0 <= py < len(img) and 0 <= px < len(img[0]):
                                img[py][px] = colour
        x += 6 * scale


def bmp24(img):
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) & ~3
    rows = b''
    for row in reversed(img):
        line = b''.join(struct.pack('BBB', b, g, r) for (r, g, b) in row)
        rows += line + b'\0' * (stride - len(line))
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(rows), 0, 0, 14 + len(info))
    return head + info + rows


def icon_image(img, mask):
    """One 32-bit icon image: pixels bottom-up, then the AND mask (1 = transparent)."""
    h, w = len(img), len(img[0])
    pixels = b''
    for y in reversed(range(h)):
        for x in range(w):
            r, g, b = img[y][x]
            pixels += struct.pack('BBBB', b, g, r, 0 if mask[y][x] else 0xFF)
    mask_stride = ((w + 31) // 32) * 4
    and_mask = b''
    for y in reversed(range(h)):
        bits = bytearray(mask_stride)
        for x in range(w):
            if mask[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        and_mask += bytes(bits)
    info = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, len(pixels) + len(and_mask), 0, 0, 0, 0)
    return info + pixels + and_mask


def ico(images):
    data = [icon_image(img, mask) for img, mask in images]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (img, _), blob in zip(images, data):
        w, h = len(img[0]), len(img)
        out += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b''.join(data)


def rounded_tile(size, colour, radius):
    img = canvas(size, size, colour)
    mask = [[False] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            cx = min(x, size - 1 - x)
            cy = min(y, size - 1 - y)
            if cx < radius and cy < radius and (radius - cx) ** 2 + (radius - cy) ** 2 > radius * radius:
                mask[y][x] = True
    return img, mask


def program_icon(size):
    img, mask = rounded_tile(size, BLACK, size // 6)
    # A terminal: an amber prompt bar and a cursor block on black.
    scale = max(1, size // 16)
    text(img, size // 8, size // 4, 'O', AMBER, scale)
    for y in range(size * 5 // 8, size * 5 // 8 + max(1, size // 10)):
        for x in range(size // 2, size * 7 // 8):
            img[y][x] = TEAL
    return img, mask


def launcher_icon(index):
    colour = TEAL if 1 <= index <= 8 else AMBER
    img, mask = rounded_tile(16, colour, 3)
    label = 'P' if index == 0 else 'R' if index == 9 else str(index)
    text(img, 5, 4, label, WHITE)
    return img, mask


RED = (0xD0, 0x30, 0x30)
GREEN = (0x30, 0xB0, 0x40)
GREY = (0x60, 0x60, 0x60)

# The indicator bar's icons: the key-pad toggle, the two security levels, the two activity lamps, key mapping.
BAR_ICONS = {
    'keypad': (GREY, 'P'),
    'user': (TEAL, 'L'),         # a plain lock
    'supervisor': (AMBER, 'O'),  # an open lock
    'receive': (GREEN, 'R'),
    'transmit': (RED, 'A'),
    'keymap': (TEAL, 'N'),
}


def bar_icon(name):
    colour, label = BAR_ICONS[name]
    img, mask = rounded_tile(16, colour, 3)
    text(img, 5, 4, label, WHITE)
    return img, mask


def logo():
    img = canvas(200, 48, BLACK)
    text(img, 12, 10, 'OLVAREN', AMBER, 4)
    for x in range(12, 188):
        img[42][x] = TEAL
        img[43][x] = TEAL
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {'logo.bmp': bmp24(logo()), 'olvaren.ico': ico([program_icon(32), program_icon(16)])}
    for i in range(10):
        files['launch%d.ico' % i] = ico([launcher_icon(i)])
    for name in BAR_ICONS:
        files['bar-%s.ico' % name] = ico([bar_icon(name)])
    for name, blob in files.items():
        path = os.path.join(out, name)
        tmp = path + '.tmp'
        with open(tmp, 'wb') as f:
            f.write(blob)
        os.replace(tmp, path)


if __name__ == '__main__':
    main()
