#!/usr/bin/python3
"""Generates the two stopwatch display fonts in this folder.

    /usr/bin/python3 res/make_fonts.py        (needs Debian's python3-fonttools)

The build ships the committed .ttf files as they are; run this only after
changing the outlines below. The output is byte-for-byte reproducible.

Every glyph is a set of segments of one LCD-style cell: the seven classic
segments for the digits, plus centre bars and diagonals so that letters such
as K, M, N, V, W, X read clearly. "Digital Readout Thick" is slanted like a
stopwatch display, "Digital Readout Thick Upright" is the same design upright.
"""

import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

HERE = os.path.dirname(os.path.abspath(__file__))

VERSION = "1.000"
COPYRIGHT = "Copyright (c) 2026, the Quorvelstange developers"
LICENSE = ("This Font Software is licensed under the SIL Open Font License, "
           "Version 1.1. See LICENSE-fonts.txt beside the font files.")
LICENSE_URL = "https://openfontlicense.org"

# --- Cell geometry (font units, 1000 per em) ---------------------------------
UPM = 1000
ADV = 600            # digits, letters and the space share one width
NARROW = 240         # colon, point, comma, quotation marks
X0, X1 = 70, 530     # outer edges of the cell
Y0, Y1 = 0, 720      # baseline and cap height
T = 100              # segment thickness
H = T / 2
GAP = 12             # space between two neighbouring segments
DIAG = 84            # thickness of the diagonal segments

LC, RC = X0 + H, X1 - H          # centre lines of the outer verticals
BC, TC = Y0 + H, Y1 - H          # centre lines of the outer horizontals
MC = (BC + TC) / 2               # centre line of the middle bar
CC = (LC + RC) / 2               # centre line of the centre bars

ASCENT, DESCENT = 900, 200
SLANT_DEG = 8.0                  # slant of the thick (non-upright) face


def hbar(xa, xb, yc):
    """Horizontal segment with pointed ends at xa and xb."""
    return [(xa, yc), (xa + H, yc + H), (xb - H, yc + H),
            (xb, yc), (xb - H, yc - H), (xa + H, yc - H)]


def vbar(xc, ya, yb):
    """Vertical segment with pointed ends at ya (bottom) and yb (top)."""
    return [(xc, ya), (xc - H, ya + H), (xc - H, yb - H),
            (xc, yb), (xc + H, yb - H), (xc + H, ya + H)]


def rect(xa, ya, xb, yb):
    return [(xa, ya), (xa, yb), (xb, yb), (xb, ya)]


def clip(poly, xmin, ymin, xmax, ymax):
    """Sutherland-Hodgman clipping of a convex polygon to a rectangle."""
    def cut(points, inside, cross):
        out = []
        for i, cur in enumerate(points):
            prev = points[i - 1]
            if inside(cur):
                if not inside(prev):
                    out.append(cross(prev, cur))
                out.append(cur)
            elif inside(prev):
                out.append(cross(prev, cur))
        return out

    def at_x(x):
        return lambda p, q: (x, p[1] + (q[1] - p[1]) * (x - p[0]) / (q[0] - p[0]))

    def at_y(y):
        return lambda p, q: (p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]), y)

    poly = cut(poly, lambda p: p[0] >= xmin, at_x(xmin))
    poly = cut(poly, lambda p: p[0] <= xmax, at_x(xmax))
    poly = cut(poly, lambda p: p[1] >= ymin, at_y(ymin))
    poly = cut(poly, lambda p: p[1] <= ymax, at_y(ymax))
    return poly


def band(p0, p1, box):
    """A stroke of thickness DIAG along p0-p1, cut off by box."""
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    nx, ny = -uy * DIAG / 2, ux * DIAG / 2
    ext = 2 * DIAG
    a = (p0[0] - ux * ext, p0[1] - uy * ext)
    b = (p1[0] + ux * ext, p1[1] + uy * ext)
    poly = [(a[0] + nx, a[1] + ny), (b[0] + nx, b[1] + ny),
            (b[0] - nx, b[1] - ny), (a[0] - nx, a[1] - ny)]
    return clip(poly, *box)


# Inner quadrants (inside the outer segments, meeting at the centre) hold the
# four corner diagonals.
QX_L = (X0 + T + GAP, CC)
QX_R = (CC, X1 - T - GAP)
QY_T = (MC + H + GAP, Y1 - T - GAP)
QY_B = (Y0 + T + GAP, MC - H - GAP)


def quad_diag(qx, qy, rising):
    box = (qx[0], qy[0], qx[1], qy[1])
    if rising:
        return band((qx[0], qy[0]), (qx[1], qy[1]), box)
    return band((qx[0], qy[1]), (qx[1], qy[0]), box)


SEGMENTS = {
    # the seven classic segments
    "a": hbar(LC + GAP, RC - GAP, TC),
    "b": vbar(RC, MC + GAP, TC - GAP),
    "c": vbar(RC, BC + GAP, MC - GAP),
    "d": hbar(LC + GAP, RC - GAP, BC),
    "e": vbar(LC, BC + GAP, MC - GAP),
    "f": vbar(LC, MC + GAP, TC - GAP),
    "g": hbar(LC + GAP, RC - GAP, MC),
    # halves of the middle bar
    "g1": hbar(LC + GAP, CC - GAP, MC),
    "g2": hbar(CC + GAP, RC - GAP, MC),
    # centre bars, upper and lower
    "i": vbar(CC, MC + H + GAP, TC - H - GAP),
    "l": vbar(CC, BC + H + GAP, MC - H - GAP),
    # corner diagonals: top-left, top-right, bottom-left, bottom-right
    "h": quad_diag(QX_L, QY_T, rising=False),
    "j": quad_diag(QX_R, QY_T, rising=True),
    "k": quad_diag(QX_L, QY_B, rising=True),
    "m": quad_diag(QX_R, QY_B, rising=False),
    # corner-to-centre diagonals over the whole cell, for X and Y
    "H1": band((X0, Y1), (CC, MC), (X0, MC + GAP, CC - GAP, Y1)),
    "J1": band((X1, Y1), (CC, MC), (CC + GAP, MC + GAP, X1, Y1)),
    "K1": band((X0, Y0), (CC, MC), (X0, Y0, CC - GAP, MC - GAP)),
    "M1": band((X1, Y0), (CC, MC), (CC + GAP, Y0, X1, MC - GAP)),
    # the lower half of a V: from the middle of each side to the bottom centre
    "p": band((LC, MC - GAP), (CC, Y0), (X0, Y0, CC, MC - GAP)),
    "q": band((RC, MC - GAP), (CC, Y0), (CC, Y0, X1, MC - GAP)),
    # the dot of the lower-case i and j
    # the stem of the lower-case i: the whole lower half
    "istem": vbar(CC, Y0, MC - GAP),
    "idot": rect(CC - H, MC + H + 2 * GAP, CC + H, MC + H + 2 * GAP + T),
    "jdot": rect(RC - H, MC + H + 2 * GAP, RC + H, MC + H + 2 * GAP + T),
    # two dots above the cell for the umlauts
    "uml": rect(LC + 20, 770, LC + 20 + T * 0.8, 770 + T * 0.8)
           + [None]
           + rect(RC - 20 - T * 0.8, 770, RC - 20, 770 + T * 0.8),
}

FULL = "abcdefg"

# Segment lists of the full-width characters.
CELL = {
    "0": "a b c d e f", "1": "b c", "2": "a b d e g", "3": "a b c d g",
    "4": "b c f g", "5": "a c d f g", "6": "a c d e f g", "7": "a b c",
    "8": "a b c d e f g", "9": "a b c d f g",

    "A": "a b c e f g", "B": "a b c d g2 i l", "C": "a d e f",
    "D": "a b c d i l", "E": "a d e f g", "F": "a e f g",
    "G": "a c d e f g2", "H": "b c e f g", "I": "a d i l", "J": "b c d e",
    "K": "e f g1 j m", "L": "d e f", "M": "b c e f h j", "N": "b c e f h m",
    "O": "a b c d e f", "P": "a b e f g", "Q": "a b c d e f m",
    "R": "a b e f g m", "S": "a c d f g", "T": "a i l", "U": "b c d e f",
    "V": "b f p q", "W": "b c e f k m", "X": "H1 J1 K1 M1", "Y": "H1 J1 l",
    "Z": "a d j k",

    "a": "a b c d e g", "b": "c d e f g", "c": "d e g", "d": "b c d e g",
    "e": "a b d e f g", "f": "a e f g", "g": "a b c d f g", "h": "c e f g",
    "i": "istem idot", "j": "c d jdot", "k": "e f g1 j m", "l": "e f",
    "m": "c e g l", "n": "c e g", "o": "c d e g", "p": "a b e f g",
    "q": "a b c f g", "r": "e g", "s": "a c d f g", "t": "d e f g",
    "u": "c d e", "v": "p q", "w": "c e k m", "x": "h j k m",
    "y": "b c d f g", "z": "d g2 k",

    "\u00c4": "a b c e f g uml", "\u00d6": "a b c d e f uml",
    "\u00dc": "b c d e f uml", "\u00e4": "a b c d e g uml",
    "\u00f6": "c d e g uml", "\u00fc": "c d e uml", "\u00df": "a b c d e f g2",

    " ": "", "\u00a0": "", "\u2007": "",
    "-": "g", "\u2010": "g", "\u2011": "g", "\u2012": "g", "\u2013": "g",
    "\u2014": "g", "\u2212": "g",
    "_": "d", "=": "g d", "+": "g i l", "*": "g h j k m",
    "/": "j k", "\\": "h m", "<": "j m", ">": "h k",
    "(": "a d e f", ")": "a b c d", "[": "a d e f", "]": "a b c d",
    "{": "a d e f g1", "}": "a b c d g2",
    "#": "b c d g i l", "$": "a c d f g i l", "%": "c f j k",
    "&": "a d e g1 h m", "@": "a b d e f g2 i", "?": "a b g2 l",
    "^": "a b f g", "\u00b0": "a b f g", "~": "g", "`": "h",
}


def tick(cx, top, reverse=False):
    """A quotation tick: thick at the top, thinner and leaning at the foot."""
    foot = top - 2 * T
    if not reverse:
        return [(cx - H, top), (cx + H, top), (cx + H * 0.35, foot), (cx - H * 1.05, foot)]
    # the opening mark is the closing one turned round
    return [(cx + H, foot), (cx - H, foot), (cx - H * 0.35, top), (cx + H * 1.05, top)]


def straight_tick(cx, top):
    foot = top - 2 * T
    return [(cx - H, top), (cx + H, top), (cx + H * 0.6, foot), (cx - H * 0.6, foot)]


def dot(cx, y):
    return rect(cx - H, y, cx + H, y + T)


def comma(cx):
    return [(cx - H, T), (cx + H, T), (cx + H, 0), (cx - H * 0.4, -1.3 * T),
            (cx - H * 1.4, -1.3 * T), (cx - H, 0)]


NC = NARROW / 2
COLON_LOW, COLON_HIGH = 150, 430

# Narrow characters: their outlines directly, as a list of polygons.
NARROW_CELL = {
    ":": [dot(NC, COLON_LOW), dot(NC, COLON_HIGH)],
    ";": [comma(NC), dot(NC, COLON_HIGH)],
    ".": [dot(NC, Y0)],
    ",": [comma(NC)],
    "'": [straight_tick(NC, Y1)],
    "\u2019": [tick(NC, Y1)],
    "\u2018": [tick(NC, Y1, reverse=True)],
    "\u00b4": [tick(NC, Y1)],
    "!": [vbar(NC, 2 * T, Y1), dot(NC, Y0)],
    "|": [vbar(NC, Y0, MC - GAP), vbar(NC, MC + GAP, Y1)],
}

WIDE_QUOTES = {
    '"': ([straight_tick(NC, Y1), straight_tick(NC + 120, Y1)], NARROW + 120),
    "\u201d": ([tick(NC, Y1), tick(NC + 120, Y1)], NARROW + 120),
    "\u201c": ([tick(NC, Y1, True), tick(NC + 120, Y1, True)], NARROW + 120),
}


def outline_of(char):
    """(polygons, advance width) of a character."""
    if char in NARROW_CELL:
        return NARROW_CELL[char], NARROW
    if char in WIDE_QUOTES:
        return WIDE_QUOTES[char]
    polys = []
    for name in CELL[char].split():
        seg = SEGMENTS[name]
        # a segment may hold several polygons separated by None
        part = []
        for pt in seg:
            if pt is None:
                polys.append(part)
                part = []
            else:
                part.append(pt)
        polys.append(part)
    return polys, ADV


def notdef():
    outer = rect(X0, Y0, X1, Y1)
    inner = rect(X0 + 60, Y0 + 60, X1 - 60, Y1 - 60)
    return [outer, list(reversed(inner))], ADV


def clockwise(poly):
    area = 0.0
    for i, (x, y) in enumerate(poly):
        px, py = poly[i - 1]
        area += px * y - x * py
    return list(reversed(poly)) if area > 0 else poly


def make_glyph(polys, slant):
    pen = TTGlyphPen(None)
    xs = []
    for poly in polys:
        if not poly:
            continue
        pts = [(round(x + (y - MC) * slant), round(y)) for x, y in clockwise(poly)]
        # drop repeated points left by rounding
        pts = [p for i, p in enumerate(pts) if p != pts[i - 1]]
        if len(pts) < 3:
            continue
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
        xs += [p[0] for p in pts]
    return pen.glyph(), (min(xs) if xs else 0)


def glyph_name(char):
    return "uni%04X" % ord(char)


def build(path, family, psname, slant_deg):
    slant = math.tan(math.radians(slant_deg))
    chars = sorted(set(CELL) | set(NARROW_CELL) | set(WIDE_QUOTES))
    order = [".notdef"] + [glyph_name(c) for c in chars]

    glyphs, metrics = {}, {}
    polys, adv = notdef()
    glyphs[".notdef"], lsb = make_glyph(polys, 0.0)
    metrics[".notdef"] = (adv, lsb)
    for c in chars:
        polys, adv = outline_of(c)
        g, lsb = make_glyph(polys, slant)
        glyphs[glyph_name(c)] = g
        metrics[glyph_name(c)] = (adv, lsb)

    fb = FontBuilder(UPM, isTTF=True)
    # fixed dates keep the output reproducible (2026-01-01, Mac epoch seconds)
    stamp = 3850070400
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): glyph_name(c) for c in chars})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupHead(unitsPerEm=UPM, created=stamp, modified=stamp,
                 fontRevision=float(VERSION))
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": "%s;%s" % (VERSION, psname),
        "fullName": family,
        "version": "Version " + VERSION,
        "psName": psname,
        "description": "Seven-segment stopwatch display font",
        "licenseDescription": LICENSE,
        "licenseInfoURL": LICENSE_URL,
    })
    fb.setupOS2(
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        sxHeight=round(MC + H), sCapHeight=Y1,
        fsType=0, achVendID="QVSG", usWeightClass=400,
        fsSelection=0x40,  # REGULAR: the slant is the design, not a style
        ulUnicodeRange1=0x00000003, ulCodePageRange1=0x00000001,
    )
    fb.setupPost(italicAngle=-slant_deg if slant_deg else 0, isFixedPitch=0)
    fb.font["head"].macStyle = 0
    fb.save(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    build(os.path.join(out, "DIGIRT__.TTF"), "Digital Readout Thick",
          "DigitalReadoutThick", SLANT_DEG)
    build(os.path.join(out, "digirtu.ttf"), "Digital Readout Thick Upright",
          "DigitalReadoutThickUpright", 0.0)


if __name__ == "__main__":
    main()
