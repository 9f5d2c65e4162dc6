#!/usr/bin/env python3
"""Builds the program's icon font from the outlines below (our own drawings).

The QML asks for the family "Segoe Fluent Icons" and these code points:
E948 plus, E949 minus, E70E chevron, F0AD/F0AE/F0AF the three orientation
buttons (upward, lengthwise, crosswise), E73E check, E8C8 copy, E713 settings, E7F4 device (a monitor).
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1000
ASC, DESC = 800, -200


def polygon(*contours):
    pen = TTGlyphPen(None)
    for pts in contours:
        # TrueType fills clockwise contours; the points below run anticlockwise.
        pts = list(reversed(pts))
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def gear():
    import math
    outer, inner, hole, cx, cy, teeth = 380, 290, 130, 500, 350, 8
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = outer if (i % 4) in (1, 2) else inner
        pts.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
    hole_pts = [(round(cx + hole * math.cos(2 * math.pi * i / 24)), round(cy + hole * math.sin(2 * math.pi * i / 24)))
                for i in range(24)]
    # The hole runs the other way round, so it stays empty.
    return [pts, list(reversed(hole_pts))]


GLYPHS = {
    ".notdef": (None, polygon(rect(100, 0, 900, 700))),
    "plus": (0xE948, polygon([(450, 100), (550, 100), (550, 350), (800, 350), (800, 450), (550, 450),
                               (550, 700), (450, 700), (450, 450), (200, 450), (200, 350), (450, 350)])),
    "minus": (0xE949, polygon(rect(200, 350, 800, 450))),
    "chevron": (0xE70E, polygon([(150, 250), (500, 600), (850, 250), (780, 180), (500, 460), (220, 180)])),
    "upward": (0xF0AD, polygon([(500, 750), (800, 400), (580, 400), (580, 50), (420, 50), (420, 400),
                                 (200, 400)])),
    "lengthwise": (0xF0AE, polygon(rect(420, 50, 580, 750))),
    "crosswise": (0xF0AF, polygon(rect(150, 320, 850, 480))),
    "check": (0xE73E, polygon([(120, 380), (200, 300), (400, 500), (800, 100), (880, 180), (400, 660)])),
    "copy": (0xE8C8, polygon(rect(300, 0, 850, 550), list(reversed(rect(380, 80, 770, 470))),
                             [(150, 150), (240, 150), (240, 620), (620, 620), (620, 700), (150, 700)])),
    "settings": (0xE713, polygon(*gear())),
    "device": (0xE7F4, polygon(rect(80, 200, 920, 750), list(reversed(rect(160, 280, 840, 670))),
                               rect(440, 80, 560, 200), rect(280, 20, 720, 100))),
}


def main(out):
    names = list(GLYPHS)
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: n for n, (cp, _) in GLYPHS.items() if cp is not None})
    fb.setupGlyf({n: g for n, (_, g) in GLYPHS.items()})
    fb.setupHorizontalMetrics({n: (EM, 0) for n in names})
    fb.setupHorizontalHeader(ascent=ASC, descent=DESC)
    fb.setupNameTable({"familyName": "Segoe Fluent Icons", "styleName": "Regular",
                       "uniqueFontIdentifier": "Vyrnos icons 1.0", "fullName": "Segoe Fluent Icons",
                       "psName": "VyrnosIcons-Regular", "version": "Version 1.0"})
    fb.setupOS2(sTypoAscender=ASC, sTypoDescender=DESC, usWinAscent=ASC, usWinDescent=-DESC, fsType=0)
    fb.setupPost()
    fb.save(out)


if __name__ == "__main__":
    main(sys.argv[1])
