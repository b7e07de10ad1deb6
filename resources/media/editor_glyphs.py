"""Pixel pictures of the message editor's toolbar buttons, and of the two
markers of the status line editor (the message and its link).

Each picture is 16 rows of 16 characters; a character names a colour of
PALETTE and "." is transparent. make_icons.py writes them at 16 pixels as
drawn and at 32 pixels doubled. Whoever changes a picture can look at it in
a terminal with `python3 editor_glyphs.py`.
"""

PALETTE = {
    "k": (0x24, 0x24, 0x28),   # ink
    "g": (0x80, 0x80, 0x88),   # grey
    "w": (0xFF, 0xFF, 0xFF),   # white
    "r": (0xD0, 0x24, 0x24),   # red
    "R": (0x90, 0x10, 0x10),   # dark red
    "y": (0xFF, 0xD8, 0x30),   # yellow
    "Y": (0xB8, 0x86, 0x00),   # dark yellow
    "o": (0xF0, 0x8A, 0x10),   # orange
    "b": (0x3C, 0x8C, 0xE8),   # blue
    "B": (0x14, 0x50, 0xA0),   # dark blue
    "s": (0xA8, 0xD4, 0xF8),   # sky
    "G": (0x2E, 0xA0, 0x43),   # green
    "D": (0x1A, 0x6A, 0x2A),   # dark green
}

GLYPHS = {
    # the status line editor edits the message: a speech bubble with lines
    132: [
        "................",
        "................",
        "..bbbbbbbbbbbb..",
        ".bsssssssssssb..",
        ".bswwwwwwwwwsb..",
        ".bskkkkkkkkwsb..",
        ".bswwwwwwwwwsb..",
        ".bskkkkkkwwwsb..",
        ".bswwwwwwwwwsb..",
        ".bsssssssssssb..",
        "..bbbsbbbbbbb...",
        "....bsb.........",
        "....bb..........",
        "...b............",
        "................",
        "................",
    ],
    # ... or its link: a globe, the web
    113: [
        "................",
        ".....BBBBBB.....",
        "...BBsBssBsBB...",
        "..BssBssssBssB..",
        "..BBBBBBBBBBBB..",
        ".BssBssssssBssB.",
        ".BssBssssssBssB.",
        ".BBBBBBBBBBBBBB.",
        ".BssBssssssBssB.",
        ".BssBssssssBssB.",
        "..BBBBBBBBBBBB..",
        "..BssBssssBssB..",
        "...BBsBssBsBB...",
        ".....BBBBBB.....",
        "................",
        "................",
    ],
    # the font dialog: "Aa"
    700: [
        "................",
        "................",
        "...kk...........",
        "...kk...........",
        "..kkkk..........",
        "..k..k..........",
        ".kk..kk.........",
        ".kk..kk..kkkk...",
        ".kkkkkk.....kk..",
        "kk....kk..kkkk..",
        "kk....kk.kk.kk..",
        "kk....kk.kk.kk..",
        "kk....kk..kkkkk.",
        "................",
        "................",
        "................",
    ],
    # text colour: "A" over a red bar
    701: [
        "................",
        "......kk........",
        "......kk........",
        ".....kkkk.......",
        ".....k..k.......",
        "....kk..kk......",
        "....kk..kk......",
        "...kkkkkkkk.....",
        "...kk....kk.....",
        "..kk......kk....",
        "..kk......kk....",
        "................",
        ".rrrrrrrrrrrrr..",
        ".rrrrrrrrrrrrr..",
        ".rrrrrrrrrrrrr..",
        "................",
    ],
    # text background: "A" on a yellow mark
    702: [
        "................",
        ".yyyyyyyyyyyyy..",
        ".yyyyykkyyyyyy..",
        ".yyyyykkyyyyyy..",
        ".yyyykkkkyyyyy..",
        ".yyyykyykyyyyy..",
        ".yyykkyykkyyyy..",
        ".yyykkyykkyyyy..",
        ".yykkkkkkkkyyy..",
        ".yykkyyyykkyyy..",
        ".ykkyyyyyykkyy..",
        ".ykkyyyyyykkyy..",
        ".yyyyyyyyyyyyy..",
        "................",
        "................",
        "................",
    ],
    # page colour: a sheet with a folded corner, coloured in
    703: [
        "................",
        "..kkkkkkkk......",
        "..kbbbbbbkk.....",
        "..kbbbbbbkwk....",
        "..kbbbbbbkwwk...",
        "..kbbbbbbkkkkk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kbbbbbbbbbbk..",
        "..kkkkkkkkkkkk..",
        "................",
        "................",
    ],
    # text size: a large and a small "A"
    704: [
        "................",
        "................",
        "....kk..........",
        "....kk..........",
        "...kkkk.........",
        "...k..k.........",
        "..kk..kk........",
        "..kk..kk........",
        ".kkkkkkkk....k..",
        ".kk....kk...kkk.",
        "kk......kk..k.k.",
        "kk......kk.kkkkk",
        "...........k...k",
        "................",
        "................",
        "................",
    ],
    # bold
    705: [
        "................",
        "................",
        "...kkkkkkkk.....",
        "...kkkkkkkkk....",
        "...kkk...kkk....",
        "...kkk...kkk....",
        "...kkkkkkkk.....",
        "...kkkkkkkkk....",
        "...kkk....kkk...",
        "...kkk....kkk...",
        "...kkk....kkk...",
        "...kkkkkkkkkk...",
        "...kkkkkkkkk....",
        "................",
        "................",
        "................",
    ],
    # italic
    706: [
        "................",
        "................",
        "......kkkkkk....",
        "........kk......",
        "........kk......",
        ".......kk.......",
        ".......kk.......",
        "......kk........",
        "......kk........",
        ".....kk.........",
        ".....kk.........",
        "...kkkkkk.......",
        "................",
        "................",
        "................",
        "................",
    ],
    # underline
    707: [
        "................",
        "................",
        "...kk.....kk....",
        "...kk.....kk....",
        "...kk.....kk....",
        "...kk.....kk....",
        "...kk.....kk....",
        "...kk.....kk....",
        "...kk.....kk....",
        "....kk...kk.....",
        ".....kkkkk......",
        "................",
        "..kkkkkkkkkkk...",
        "................",
        "................",
        "................",
    ],
    # link: two links of a chain
    708: [
        "................",
        "................",
        "..........BBB...",
        ".........B...B..",
        "........B.....B.",
        ".......B..BB..B.",
        "......B..B..BB..",
        ".....B..B..B....",
        "....B..B..B.....",
        "..BB..B..B......",
        ".B..BB..B.......",
        ".B.....B........",
        "..B...B.........",
        "...BBB..........",
        "................",
        "................",
    ],
    # direct IM: a spark
    709: [
        "................",
        ".........oooo...",
        "........oooo....",
        ".......oooo.....",
        "......oooo......",
        ".....oooooooo...",
        "....oooooooo....",
        ".......oooo.....",
        "......oooo......",
        ".....ooo........",
        "....ooo.........",
        "...oo...........",
        "..o.............",
        "................",
        "................",
        "................",
    ],
    # smileys
    710: [
        "................",
        ".....YYYYYY.....",
        "...YYyyyyyyYY...",
        "..Yyyyyyyyyyyy..",
        "..Yyyyyyyyyyyy..",
        ".Yyyykkyykkyyyy.",
        ".Yyyykkyykkyyyy.",
        ".Yyyyyyyyyyyyyy.",
        ".Yyyyyyyyyyyyyy.",
        ".Yyykyyyyyykyyy.",
        ".Yyyykkkkkkyyyy.",
        "..Yyyyyyyyyyyy..",
        "..Yyyyyyyyyyyy..",
        "...YYyyyyyyYY...",
        ".....YYYYYY.....",
        "................",
    ],
    # buddy info
    711: [
        "................",
        ".....BBBBBB.....",
        "...BBbbbbbbBB...",
        "..Bbbbbwwbbbbb..",
        "..Bbbbbwwbbbbb..",
        ".Bbbbbbbbbbbbbb.",
        ".Bbbbbwwwbbbbbb.",
        ".Bbbbbbwwbbbbbb.",
        ".Bbbbbbwwbbbbbb.",
        ".Bbbbbbwwbbbbbb.",
        ".Bbbbbbwwbbbbbb.",
        "..Bbbbwwwwbbbb..",
        "..Bbbbbbbbbbbb..",
        "...BBbbbbbbBB...",
        ".....BBBBBB.....",
        "................",
    ],
    # warn
    712: [
        "................",
        ".......RR.......",
        "......RrrR......",
        "......RrrR......",
        ".....RrwwrR.....",
        ".....RrwwrR.....",
        "....RrrwwrrR....",
        "....RrrwwrrR....",
        "...RrrrwwrrrR...",
        "...RrrrrrrrrR...",
        "..RrrrrwwrrrrR..",
        "..RrrrrwwrrrrR..",
        ".RrrrrrrrrrrrrR.",
        ".RRRRRRRRRRRRRR.",
        "................",
        "................",
    ],
    # picture
    713: [
        "................",
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kssssssssssssk.",
        ".kssssssssyyssk.",
        ".kssssssssyyssk.",
        ".kssssssssssssk.",
        ".ksssGGsssssssk.",
        ".kssGGGGsssssGk.",
        ".ksGGGGGGsssGGk.",
        ".kGGGDGGGGsGGGk.",
        ".kGGDDDGGGGGGGk.",
        ".kGDDDDDGGGGGGk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    # spaces
    714: [
        "................",
        "................",
        "................",
        "................",
        "................",
        "................",
        "................",
        "................",
        "................",
        "..k..........k..",
        "..k..........k..",
        "..k..........k..",
        "..kkkkkkkkkkkk..",
        "................",
        "................",
        "................",
    ],
    # send: an arrow to the right
    720: [
        "................",
        "................",
        "........D.......",
        "........DD......",
        "........DGD.....",
        "........DGGD....",
        ".DDDDDDDDGGGD...",
        ".DGGGGGGGGGGGD..",
        ".DGGGGGGGGGGGD..",
        ".DDDDDDDDGGGD...",
        "........DGGD....",
        "........DGD.....",
        "........DD......",
        "........D.......",
        "................",
        "................",
    ],
    # stop
    721: [
        "................",
        "................",
        "................",
        "...RRRRRRRRRR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RrrrrrrrrR...",
        "...RRRRRRRRRR...",
        "................",
        "................",
        "................",
    ],
}


def drawing(icon_id):
    """The picture as make_icons.py draws: a colour at a point of the unit
    square, taken from the character it falls on."""
    art = GLYPHS[icon_id]

    def draw(x, y):
        ch = art[min(15, int(y * 16))][min(15, int(x * 16))]
        return (0, 0, 0, 0) if ch == "." else PALETTE[ch] + (255,)

    return draw


def check():
    for icon_id, art in GLYPHS.items():
        assert len(art) == 16, (icon_id, len(art))
        for line in art:
            assert len(line) == 16, (icon_id, line)
            assert all(ch == "." or ch in PALETTE for ch in line), (icon_id, line)


check()

if __name__ == "__main__":
    for icon_id, art in sorted(GLYPHS.items()):
        print(icon_id)
        print("\n".join(art))
