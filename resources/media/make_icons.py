#!/usr/bin/env python3
"""Draws the icons of VLMMedia.dll and writes them as .ico files, and the
colour picker's palette bitmap.

Most icons are a speech bubble in one colour, optionally with a small badge in
the corner; a few have a picture of their own (the conversation window's two
bubbles, the padlocks of the conversation's security, and the editor's
toolbar buttons from editor_glyphs.py). All are drawn with 4x4 supersampling
so the edges are smooth at 16 and 32 pixels. The tables ICONS
and PICTURES say which resource id gets which look; the build runs this script
and compiles the generated .rc fragment into the library.

usage: make_icons.py OUTPUT_FOLDER
"""
import colorsys
import math
import os
import struct
import sys

import editor_glyphs

# id: (bubble colour, badge colour or None, badge shape)
ICONS = {
    100: ((0xE0, 0xA8, 0x10), (0xFF, 0xFF, 0xFF), "dash"),   # buddy away
    101: ((0x6A, 0x3F, 0xC8), None, None),            # the program
    102: ((0x2E, 0xA0, 0x43), None, None),            # buddy available
    103: ((0x2E, 0xA0, 0x43), (0x70, 0x70, 0x70), "dot"),    # buddy idle
    118: ((0x8C, 0x8C, 0x8C), (0xD0, 0x20, 0x20), "dash"),   # buddy blocked
    131: (None, (0x1E, 0x7A, 0xD8), "dot"),           # overlay: buddy on a mobile device
    162: (None, (0xF0, 0x8A, 0x10), "dot"),           # overlay: buddy with a feed
    120: ((0x2E, 0xA0, 0x43), (0x1E, 0x7A, 0xD8), "dot"),    # buddy typing (tab)
    121: ((0xF6, 0xC0, 0x90), None, None),            # new message, dim flash phase (tab)
    122: ((0xF0, 0x6A, 0x10), None, None),            # new message, bright flash phase (tab)
    136: ((0x2E, 0xA0, 0x43), None, None),            # signed on, available
    137: ((0x8C, 0x8C, 0x8C), None, None),            # signed off
    138: ((0xE0, 0xA8, 0x10), (0xFF, 0xFF, 0xFF), "dash"),   # away
    139: ((0x2E, 0xA0, 0x43), (0x70, 0x70, 0x70), "dot"),    # idle
    144: ((0x1E, 0x7A, 0xD8), (0xFF, 0xFF, 0xFF), "dot"),    # chat room (tab)
}
SIZES = (16, 32)
SUPERSAMPLE = 4

PROGRAM_PURPLE = (0x6A, 0x3F, 0xC8)
BLUE = (0x1E, 0x7A, 0xD8)
GOLD = (0xE0, 0xA8, 0x10)
GREY = (0x8C, 0x8C, 0x8C)
SHACKLE = (0x55, 0x55, 0x5C)
CLEAR = (0, 0, 0, 0)
WHITE = (255, 255, 255, 255)


def shaded(colour, y):
    """The bubble's light from above."""
    shade = 1.0 - 0.25 * y
    return tuple(min(255, int(c * shade + 40 * (1 - y))) for c in colour) + (255,)


def in_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def conversation(x, y):
    """Two bubbles talking: a blue one behind at the upper right, the
    program's purple one in front at the lower left, parted by a white rim."""
    def front(x, y, grow=0.0):
        if in_ellipse(x, y, 0.40, 0.60, 0.36 + grow, 0.27 + grow):
            return True
        # tail at the lower left
        if 0.78 <= y <= 0.98 + grow:
            t = (y - 0.78) / 0.20
            return 0.14 - grow <= x <= 0.34 - 0.18 * t + grow
        return False

    def back(x, y):
        if in_ellipse(x, y, 0.62, 0.34, 0.34, 0.26):
            return True
        # tail at the lower right
        if 0.52 <= y <= 0.70:
            t = (y - 0.52) / 0.18
            return 0.66 + 0.16 * t <= x <= 0.86
        return False

    if front(x, y):
        if abs(y - 0.60) <= 0.045 and any(abs(x - cx) <= 0.045 for cx in (0.26, 0.40, 0.54)):
            return WHITE
        return shaded(PROGRAM_PURPLE, y)
    if back(x, y):
        return WHITE if front(x, y, 0.07) else shaded(BLUE, y)
    return CLEAR


def padlock(closed):
    """A padlock: shut for a conversation whose messages are secure, open
    (its shackle lifted, one leg free) for one whose are not."""
    body_colour = GOLD if closed else GREY
    lift = 0.0 if closed else 0.14

    def draw(x, y):
        # The body: a rounded box in the lower half, with a keyhole.
        left, right, top, bottom, corner = 0.18, 0.82, 0.46, 0.94, 0.09
        inner_x = min(max(x, left + corner), right - corner)
        inner_y = min(max(y, top + corner), bottom - corner)
        if left <= x <= right and top <= y <= bottom and math.hypot(x - inner_x, y - inner_y) <= corner:
            if math.hypot(x - 0.5, y - 0.63) <= 0.07 or (abs(x - 0.5) <= 0.03 and 0.63 <= y <= 0.80):
                return (0x30, 0x30, 0x30, 255)
            return shaded(body_colour, y)
        # The shackle: a half ring with two legs down to the body; lifted,
        # the right leg stops short of it.
        cy = 0.42 - lift
        d = math.hypot(x - 0.5, y - cy)
        if y <= cy and 0.15 <= d <= 0.26:
            return SHACKLE + (255,)
        leg = 0.055
        if cy <= y <= top + 0.01:
            if abs(x - 0.295) <= leg:
                return SHACKLE + (255,)
            if abs(x - 0.705) <= leg and (closed or y <= cy + 0.06):
                return SHACKLE + (255,)
        return CLEAR

    return draw


def background_target(x, y):
    """The colour picker's background target: a framed window pane washed
    with a soft colour from top to bottom."""
    if not (0.08 <= x <= 0.92 and 0.12 <= y <= 0.88):
        return CLEAR
    if x <= 0.14 or x >= 0.86 or y <= 0.18 or y >= 0.82:
        return (0x50, 0x58, 0x68, 255)
    t = (y - 0.18) / 0.64
    return (int(0xF9 - 0x40 * t), int(0xF6 - 0x20 * t), int(0xEC + 0x10 * t), 255)


def text_target(x, y):
    """The colour picker's text target: a capital A over a coloured bar."""
    if 0.80 <= y <= 0.94 and 0.12 <= x <= 0.88:
        return (0xD0, 0x20, 0x20, 255)
    if not 0.06 <= y <= 0.74:
        return CLEAR
    t = (y - 0.06) / 0.68
    half = 0.05 + 0.30 * t
    stroke = 0.10
    if abs(abs(x - 0.5) - half) <= stroke / 2 + 0.01:
        return (0x20, 0x20, 0x28, 255)
    if 0.46 <= y <= 0.54 and abs(x - 0.5) <= half:
        return (0x20, 0x20, 0x28, 255)
    return CLEAR


# id: a function of unit-square coordinates giving (r, g, b, a)
PICTURES = {
    107: text_target,           # colour picker: the text colour
    160: background_target,     # colour picker: the background colour
    153: conversation,          # the conversation window
    161: padlock(closed=True),  # conversation status: the buddy's messages are secure
    163: padlock(closed=False), # conversation status: they are not
    # The message editor's toolbar buttons (font, colours, size, bold,
    # italic, underline, link, direct IM, smileys, info, warn, picture,
    # spaces; send, stop): pixel pictures of their own.
    **{icon_id: editor_glyphs.drawing(icon_id) for icon_id in editor_glyphs.GLYPHS},
}


def inside_bubble(x, y):
    """Unit-square coordinates: a rounded body with a tail at the lower left."""
    cx, cy, rx, ry = 0.5, 0.42, 0.46, 0.36
    if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
        return True
    # The tail: a triangle below the body.
    if 0.62 <= y <= 0.96:
        t = (y - 0.62) / 0.34
        left = 0.18 + 0.02 * t
        right = 0.42 - 0.22 * t
        return left <= x <= right
    return False


def inside_letter(x, y):
    """A 'V' in the middle of the bubble."""
    if not 0.20 <= y <= 0.62:
        return False
    t = (y - 0.20) / 0.42
    half_gap = 0.20 * (1.0 - t)
    stroke = 0.085
    left_edge = 0.5 - half_gap
    right_edge = 0.5 + half_gap
    return abs(x - left_edge) <= stroke or abs(x - right_edge) <= stroke


def badge(shape, x, y):
    """0 outside, 1 ring, 2 inside of a badge at the lower right."""
    if shape is None:
        return 0
    d = math.hypot(x - 0.76, y - 0.76)
    if d > 0.24:
        return 0
    if d > 0.19:
        return 1
    if shape == "dash" and abs(y - 0.76) <= 0.04 and abs(x - 0.76) <= 0.11:
        return 3
    return 2


def pixel(look, x, y):
    colour, badge_colour, shape = look
    b = badge(shape, x, y)
    if b == 1:
        return (255, 255, 255, 255)
    if b == 2:
        return badge_colour + (255,) if shape == "dot" or colour is None else colour + (255,)
    if b == 3:
        return badge_colour + (255,)
    if colour is None:
        return (0, 0, 0, 0)
    if inside_bubble(x, y):
        if inside_letter(x, y):
            return (255, 255, 255, 255)
        shade = 1.0 - 0.25 * y
        return tuple(min(255, int(c * shade + 40 * (1 - y))) for c in colour) + (255,)
    return (0, 0, 0, 0)


def render(draw, size):
    """Rows of (r, g, b, a), top row first, of `draw` at `size` pixels."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = draw((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row.append(tuple(int(v / acc[3]) for v in acc[:3]) + (int(alpha),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(rows):
    """A 32-bit icon image: header with doubled height, BGRA bottom-up, AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def ico(draw):
    images = [dib(render(draw, size)) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


# The colour picker's palette (bitmap 117): 15 columns of hues by 11 rows of
# lightness, light at the top and dark below, over a last row of greys. Cells
# are 7 x 8 pixels with the bottom row one pixel taller, 105 x 97 in all.
PALETTE_SIZE = (105, 97)
PALETTE_COLUMNS, PALETTE_ROWS = 15, 12


def palette_colour(column, row):
    if row == PALETTE_ROWS - 1:
        grey = int(255 * (PALETTE_COLUMNS - 1 - column) / (PALETTE_COLUMNS - 1))
        return (grey, grey, grey)
    hue = column / PALETTE_COLUMNS
    lightness = 0.92 - 0.80 * row / (PALETTE_ROWS - 2)
    return tuple(int(round(255 * c)) for c in colorsys.hls_to_rgb(hue, lightness, 1.0))


def palette_bmp():
    width, height = PALETTE_SIZE
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = palette_colour(x // 7, min(y // 8, PALETTE_ROWS - 1))
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        pixels += row
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    return file_header + header + bytes(pixels)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    lines = []
    drawings = {icon_id: (lambda x, y, look=look: pixel(look, x, y)) for icon_id, look in ICONS.items()}
    drawings.update(PICTURES)
    for icon_id, draw in sorted(drawings.items()):
        path = os.path.join(folder, "icon%d.ico" % icon_id)
        with open(path, "wb") as f:
            f.write(ico(draw))
        lines.append('%d ICON "%s"' % (icon_id, path.replace("\\", "/")))
    palette = os.path.join(folder, "palette117.bmp")
    with open(palette, "wb") as f:
        f.write(palette_bmp())
    lines.append('117 BITMAP "%s"' % palette.replace("\\", "/"))
    with open(os.path.join(folder, "icons.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
