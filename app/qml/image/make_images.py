#!/usr/bin/env python3
"""Draws the program's small pictures (our own shapes) into this folder.

Run it again after changing a shape; the PNG files are kept in the tree so
the build needs no drawing tools. Shapes are drawn 4x oversampled and
averaged down for smooth edges.
"""
import math
import os
import struct
import zlib

SS = 4


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * (w * SS) for _ in range(h * SS)]

    def fill(self, inside, rgba):
        for y in range(self.h * SS):
            fy = (y + 0.5) / SS
            row = self.px[y]
            for x in range(self.w * SS):
                if inside((x + 0.5) / SS, fy):
                    row[x] = rgba

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(SS):
                    for sx in range(SS):
                        r, g, b, a = self.px[y * SS + sy][x * SS + sx]
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
                a = acc[3]
                if a:
                    raw += bytes((acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)))
                else:
                    raw += bytes(4)

        def chunk(tag, data):
            c = struct.pack(">I", len(data)) + tag + data
            return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def polyline(points, width):
    def inside(x, y):
        return any(seg_dist(x, y, *points[i], *points[i + 1]) <= width / 2 for i in range(len(points) - 1))
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


ORANGE = (255, 110, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (150, 150, 150, 255)
LIGHT = (225, 228, 232, 255)
GREEN = (105, 192, 61, 255)


def main(folder):
    c = Canvas(10, 10)  # tick inside a ticked check box
    c.fill(polyline([(1.5, 5.2), (4.0, 7.6), (8.6, 2.4)], 1.8), WHITE)
    c.png(os.path.join(folder, "check.png"))

    c = Canvas(16, 16)  # close button of the dialogs
    c.fill(polyline([(2, 2), (14, 14)], 1.6), GREY)
    c.fill(polyline([(14, 2), (2, 14)], 1.6), GREY)
    c.png(os.path.join(folder, "btn_close.png"))

    c = Canvas(64, 64)  # program logo: a rounded tile with a stylised V
    c.fill(rrect(2, 2, 62, 62, 14), ORANGE)
    c.fill(polyline([(17, 18), (32, 47), (47, 18)], 7), WHITE)
    c.png(os.path.join(folder, "logo.png"))

    c = Canvas(9, 16)  # tumbler arrow, pointing right
    c.fill(polyline([(1.5, 1.5), (7.5, 8), (1.5, 14.5)], 1.8), GREY)
    c.png(os.path.join(folder, "arrow_big.png"))

    c = Canvas(60, 12)  # arrow line between two diagram elements
    c.fill(polyline([(0, 6), (58, 6)], 1.5), GREY)
    c.fill(polyline([(50, 1.5), (58, 6), (50, 10.5)], 1.5), GREY)
    c.png(os.path.join(folder, "arrow_line.png"))

    c = Canvas(20, 20)  # save notice
    c.fill(circle(10, 10, 9.5), GREEN)
    c.fill(polyline([(5.2, 10.3), (8.6, 13.6), (14.8, 6.8)], 2.0), WHITE)
    c.png(os.path.join(folder, "success.png"))

    c = Canvas(240, 180)  # right pane with nothing selected
    c.fill(rrect(30, 30, 210, 140, 12), LIGHT)
    c.fill(rrect(42, 42, 198, 128, 6), (245, 246, 248, 255))
    c.fill(rrect(100, 142, 140, 158, 2), LIGHT)
    c.fill(rrect(70, 156, 170, 164, 4), LIGHT)
    c.fill(polyline([(88, 85), (120, 70), (152, 85)], 5), (200, 204, 210, 255))
    c.png(os.path.join(folder, "no_target_bk.png"))

    # Camera pad: arrow (pointing down; the pad turns it), camera, zoom
    # out and in, home; lock closed and open.
    DARK = (80, 84, 90, 255)
    c = Canvas(24, 24)
    c.fill(polyline([(5, 9), (12, 16), (19, 9)], 3.0), DARK)
    c.png(os.path.join(folder, "narrow_down.png"))

    c = Canvas(80, 80)
    c.fill(rrect(10, 22, 56, 58, 8), DARK)
    c.fill(lambda x, y: 56 <= x <= 72 and abs(y - 40) <= (x - 50) * 0.9, DARK)
    c.fill(circle(33, 40, 10), WHITE)
    c.fill(circle(33, 40, 6), DARK)
    c.png(os.path.join(folder, "cam.png"))

    for name, plus in (("zoom_down.png", False), ("zoom_up.png", True)):
        c = Canvas(16, 16)
        ring = circle(6.5, 6.5, 5.5)
        hole = circle(6.5, 6.5, 4.0)
        c.fill(lambda x, y: ring(x, y) and not hole(x, y), DARK)
        c.fill(polyline([(10.5, 10.5), (14.5, 14.5)], 2.0), DARK)
        c.fill(polyline([(4.5, 6.5), (8.5, 6.5)], 1.4), DARK)
        if plus:
            c.fill(polyline([(6.5, 4.5), (6.5, 8.5)], 1.4), DARK)
        c.png(os.path.join(folder, name))

    c = Canvas(20, 20)
    c.fill(polyline([(2.5, 9.5), (10, 2.5), (17.5, 9.5)], 1.8), DARK)
    c.fill(lambda x, y: 5 <= x <= 15 and 9 <= y <= 17.5 and not (8.5 <= x <= 11.5 and y >= 12), DARK)
    c.png(os.path.join(folder, "room.png"))

    for name, shackle in (("lock.png", [(5, 9), (5, 5), (8, 2.5), (11, 5), (11, 9)]),
                          ("lock-open.png", [(5, 9), (5, 5), (8, 2.5), (11, 5), (11, 6)])):
        c = Canvas(16, 16)
        c.fill(polyline(shackle, 1.6), DARK)
        c.fill(rrect(3, 8, 13, 15, 1.5), DARK)
        c.png(os.path.join(folder, name))

    c = Canvas(20, 20)  # tip mark beside a control: "i" in a grey disc
    c.fill(circle(10, 10, 9.5), GREY)
    c.fill(circle(10, 5.6, 1.5), WHITE)
    c.fill(polyline([(10, 9), (10, 15)], 2.4), WHITE)
    c.png(os.path.join(folder, "btn_tips.png"))

    # Unit tiles of the coverage plan: a ceiling microphone seen from below,
    # a square panel with its grille; the JQ84SC with the ring of its array.
    for name, ring in (("grid_JQ84S.png", False), ("grid_JQ84SC.png", True)):
        c = Canvas(80, 80)
        c.fill(rrect(4, 4, 76, 76, 8), (200, 205, 212, 255))
        c.fill(rrect(7, 7, 73, 73, 6), (236, 239, 242, 255))

        def dot(x, y):
            gx, gy = (x - 10) % 6, (y - 10) % 6
            return 10 <= x <= 70 and 10 <= y <= 70 and (gx - 1.5) ** 2 + (gy - 1.5) ** 2 <= 1.3
        c.fill(dot, (150, 156, 166, 255))
        if ring:
            outer, inner = circle(40, 40, 16), circle(40, 40, 13)
            c.fill(lambda x, y: outer(x, y) and not inner(x, y), (13, 179, 242, 255))
        c.fill(circle(40, 40, 3), DARK)
        c.png(os.path.join(folder, name))


if __name__ == "__main__":
    main(os.path.dirname(os.path.abspath(__file__)))
