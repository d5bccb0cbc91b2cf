#!/usr/bin/env python3
"""Draws the program's icons and its two sounds into data/ (standard library only).

    python3 tools/gen-icons/gen_icons.py [repo-root]

The outputs are committed; the build only copies them. Names, sizes and formats are what the
code loads: 32 x 32 PNG for the toolbar, the tree and the status lists, the search button 64 x 64,
the window icon an ICO with 16, 32 and 48 pixel images. Output is deterministic.
"""
import math
import os
import struct
import sys
import wave

sys.dont_write_bytecode = True  # keep the source tree clean
from raster import Canvas, ico_bytes, png_bytes  # noqa: E402

# palette
INK = (40, 44, 52)
WHITE = (255, 255, 255)
PAPER = (250, 250, 245)
GREY = (140, 146, 156)
LIGHT = (205, 210, 218)
BLUE = (40, 110, 200)
DBLUE = (24, 70, 140)
GREEN = (46, 160, 67)
DGREEN = (28, 110, 44)
RED = (210, 48, 48)
DRED = (150, 28, 28)
ORANGE = (236, 138, 30)
YELLOW = (246, 200, 40)
DYELLOW = (190, 140, 20)
TAN = (232, 184, 84)
DTAN = (176, 128, 40)
BROWN = (140, 94, 52)
PURPLE = (120, 80, 180)
PINK = (236, 130, 160)


# ---- reusable pieces ----
def page(c, x0=7, y0=3, x1=25, y1=29, fold=6):
    pts = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    c.poly(pts, PAPER)
    c.outline(pts, 1.4, INK)
    c.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT)
    c.outline([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], 1.0, INK)


def text_lines(c, x0, x1, ys, w=1.6, color=GREY):
    for y in ys:
        c.line(x0, y, x1, y, w, color)


def check(c, x=0, y=0, s=1.0, color=GREEN, w=3.4):
    c.polyline([(x + 7 * s, y + 16 * s), (x + 13 * s, y + 22 * s), (x + 25 * s, y + 9 * s)], w * s, color)


def cross(c, cx, cy, r, color=RED, w=3.2):
    c.line(cx - r, cy - r, cx + r, cy + r, w, color)
    c.line(cx - r, cy + r, cx + r, cy - r, w, color)


def badge_cross(c, cx=24, cy=24, r=6.5):
    c.circle(cx, cy, r, WHITE)
    c.circle(cx, cy, r - 1, RED)
    cross(c, cx, cy, r * 0.42, WHITE, 2.0)


def arrow(c, x, y0, y1, color, w=5.0, head=6.0):
    """Vertical arrow from y0 to y1 (head at y1)."""
    d = 1 if y1 > y0 else -1
    c.line(x, y0, x, y1 - d * head * 0.8, w, color)
    c.poly([(x - head, y1 - d * head), (x + head, y1 - d * head), (x, y1)], color)


def harrow(c, x0, x1, y, color, w=4.0, head=5.0):
    d = 1 if x1 > x0 else -1
    c.line(x0, y, x1 - d * head * 0.8, y, w, color)
    c.poly([(x1 - d * head, y - head), (x1 - d * head, y + head), (x1, y)], color)


def tray(c, color=INK):
    c.polyline([(4, 21), (4, 28), (28, 28), (28, 21)], 2.6, color)


def folder(c, body=TAN, edge=DTAN):
    back = [(3, 8), (3, 27), (29, 27), (29, 10), (15, 10), (12, 6), (5, 6)]
    c.poly(back, body)
    c.outline(back, 1.3, edge)
    c.rect(3, 12, 29, 27, (248, 206, 110), 1)
    c.outline([(3, 12), (29, 12), (29, 27), (3, 27)], 1.3, edge)


def open_folder(c):
    back = [(3, 8), (3, 27), (25, 27), (25, 10), (13, 10), (10, 6), (5, 6)]
    c.poly(back, TAN)
    c.outline(back, 1.3, DTAN)
    front = [(7, 14), (31, 14), (26, 27), (3, 27)]
    c.poly(front, (252, 218, 130))
    c.outline(front, 1.3, DTAN)


def house(c, roof=RED, wall=PAPER, door=BROWN):
    c.poly([(16, 3), (30, 16), (2, 16)], roof)
    c.rect(6, 15, 26, 29, wall)
    c.outline([(6, 15), (26, 15), (26, 29), (6, 29)], 1.4, INK)
    c.rect(13, 20, 19, 29, door)
    c.rect(21, 5, 25, 11, roof)


def chip(c, body=INK, pins=GREY, x0=8, y0=8, x1=24, y1=24):
    for i in range(4):
        p = x0 + 2 + i * (x1 - x0 - 4) / 3.0
        c.line(p, y0 - 5, p, y1 + 5, 2.0, pins)
        c.line(x0 - 5, p, x1 + 5, p, 2.0, pins)
    c.rect(x0, y0, x1, y1, body, 1.5)
    c.circle(x0 + 3.5, y0 + 3.5, 1.4, GREY)


def floppy(c, body=BLUE):
    pts = [(4, 4), (25, 4), (28, 7), (28, 28), (4, 28)]
    c.poly(pts, body)
    c.outline(pts, 1.2, DBLUE)
    c.rect(9, 4, 23, 12, LIGHT)
    c.rect(19, 5.5, 22, 10.5, INK)
    c.rect(8, 17, 24, 28, PAPER)
    text_lines(c, 10, 22, [20.5, 24], 1.2)


def pencil(c, x0=14, y0=30, x1=30, y1=14):
    c.line(x0 + 3, y0 - 3, x1, y1, 5.0, ORANGE)
    c.line(x1 - 1.5, y1 + 1.5, x1, y1, 5.0, PINK)
    c.poly([(x0, y0), (x0 + 1.2, y0 - 5), (x0 + 5, y0 - 1.2)], INK)


def clock(c, cx=16, cy=16, r=12, face=PAPER, rim=INK):
    c.circle(cx, cy, r, rim)
    c.circle(cx, cy, r - 2, face)
    for i in range(12):
        a = math.radians(i * 30)
        c.line(cx + (r - 4) * math.cos(a), cy + (r - 4) * math.sin(a),
               cx + (r - 3) * math.cos(a), cy + (r - 3) * math.sin(a), 1.2, INK)
    c.line(cx, cy, cx, cy - r * 0.6, 2.0, INK)
    c.line(cx, cy, cx + r * 0.45, cy + r * 0.1, 2.0, INK)


def circular_arrow(c, cx, cy, r, color, w=3.5, start=40, end=320, ccw=True):
    c.ring(cx, cy, r + w / 2, r - w / 2, color, start, end)
    a = math.radians(end if ccw else start)
    tx, ty = cx + r * math.cos(a), cy - r * math.sin(a)
    # tangent in the direction of travel
    s = 1 if ccw else -1
    dx, dy = -math.sin(a) * s, -math.cos(a) * s
    nx, ny = math.cos(a), -math.sin(a)
    h = w * 1.5
    c.poly([(tx + nx * h, ty + ny * h), (tx - nx * h, ty - ny * h), (tx + dx * h * 1.3, ty + dy * h * 1.3)], color)


def padlock(c, closed, body):
    if closed:
        c.ring(16, 13, 8, 5, GREY, 0, 180)
        c.rect(8, 12, 11, 15, GREY)
        c.rect(21, 12, 24, 15, GREY)
    else:
        c.ring(22, 10, 7, 4, GREY, 0, 180)
        c.rect(26, 9, 29, 14, GREY)
    c.rect(6, 14, 26, 29, body, 2.5)
    c.circle(16, 20, 2.6, INK)
    c.rect(15, 20, 17, 25.5, INK)


def door(c, color=BROWN):
    c.rect(4, 3, 18, 29, color, 1)
    c.outline([(4, 3), (18, 3), (18, 29), (4, 29)], 1.2, INK)
    c.circle(15, 17, 1.3, YELLOW)


def bell(c, body=YELLOW, edge=DYELLOW):
    pts = [(16, 4), (21, 6), (23, 12), (24, 20), (28, 24), (4, 24), (8, 20), (9, 12), (11, 6)]
    c.poly(pts, body)
    c.outline(pts, 1.3, edge)
    c.circle(16, 27, 3, edge)
    c.circle(16, 4, 2, edge)


def cloud(c, color=BLUE):
    c.circle(11, 18, 6, color)
    c.circle(18, 13, 8, color)
    c.circle(24, 18, 6, color)
    c.rect(6, 18, 28, 24, color, 4)


def battery(c, level_color, level):
    c.rect(3, 10, 27, 24, INK, 2)
    c.rect(5, 12, 25, 22, WHITE, 1)
    c.rect(27, 14, 30, 20, INK, 1)
    c.rect(6, 13, 6 + 18 * level, 21, level_color, 0.5)


def rj45(c, color):
    c.rect(6, 6, 26, 26, color, 2)
    c.rect(9, 9, 23, 19, INK)
    for i in range(6):
        x = 10.5 + i * 2.2
        c.rect(x, 9.5, x + 1.2, 13, YELLOW)
    c.rect(13, 19, 19, 23, INK)


def wifi(c, color):
    for r in (13, 9, 5):
        c.ring(16, 26, r + 1.4, r - 1.4, color, 45, 135)
    c.circle(16, 26, 2.4, color)


# ---- the icons ----
def i_folder(c):
    folder(c)


def i_open_folder(c):
    open_folder(c)


def i_home(c):
    house(c)


def i_chip(c):
    chip(c)


def i_info(c):
    c.circle(16, 16, 14, BLUE)
    c.circle(16, 9, 2.4, WHITE)
    c.rect(14, 13, 18, 25, WHITE, 1)


def i_doc_list(c):
    page(c)
    for y in (11, 15.5, 20, 24.5):
        c.circle(11, y, 1.2, BLUE)
        c.line(14, y, 21, y, 1.6, GREY)


def i_clipboard_check(c):
    c.rect(5, 5, 27, 30, BROWN, 2)
    c.rect(8, 8, 24, 28, PAPER)
    c.rect(11, 3, 21, 8, GREY, 1.5)
    check(c, 4.5, 5, 0.72, GREEN, 4)


def i_modem(c):
    c.line(22, 12, 26, 3, 1.8, INK)
    c.rect(3, 12, 29, 24, LIGHT, 2)
    c.outline([(3, 12), (29, 12), (29, 24), (3, 24)], 1.2, INK)
    for i, col in enumerate((GREEN, GREEN, YELLOW, RED)):
        c.circle(8 + i * 4, 20, 1.4, col)
    c.rect(5, 24, 9, 27, INK)
    c.rect(23, 24, 27, 27, INK)


def i_RS232(c):
    shell = [(2, 9), (30, 9), (26, 23), (6, 23)]
    c.poly(shell, GREY)
    c.outline(shell, 1.3, INK)
    for i in range(5):
        c.circle(8 + i * 4, 13.5, 1.3, INK)
    for i in range(4):
        c.circle(10 + i * 4, 18.5, 1.3, INK)


def i_filenew(c):
    page(c)
    c.circle(24, 24, 6.5, YELLOW)
    c.line(24, 19, 24, 29, 2.2, DYELLOW)
    c.line(19, 24, 29, 24, 2.2, DYELLOW)


def i_fileopen(c):
    open_folder(c)
    arrow(c, 20, 14, 2, GREEN, 3.2, 4.0)


def i_filesave(c):
    floppy(c)


def i_filesaveas(c):
    floppy(c)
    pencil(c)


def i_fileclose(c):
    page(c)
    badge_cross(c)


def i_configure(c):
    cx = cy = 16
    for i in range(8):
        a = math.radians(i * 45)
        ca, sa = math.cos(a), math.sin(a)
        pts = []
        for (r, t) in ((10, -2.6), (14.5, -2.0), (14.5, 2.0), (10, 2.6)):
            pts.append((cx + r * ca - t * sa, cy + r * sa + t * ca))
        c.poly(pts, GREY)
    c.circle(cx, cy, 11, GREY)
    c.circle(cx, cy, 4.5, WHITE)
    c.ring(cx, cy, 11, 9.8, INK)


def plug(c, x, y, flip, color):
    s = -1 if flip else 1
    c.rect(min(x, x + s * 8), y - 5, max(x, x + s * 8), y + 5, color, 1.5)
    c.line(x + s * 8, y - 2.5, x + s * 12, y - 2.5, 1.8, INK)
    c.line(x + s * 8, y + 2.5, x + s * 12, y + 2.5, 1.8, INK)
    c.line(x, y, x - s * 5, y, 2.5, INK)


def i_connect_creating(c):
    plug(c, 4, 16, False, GREEN)
    c.rect(16, 11, 24, 21, GREEN, 1.5)
    c.line(24, 16, 30, 16, 2.5, INK)
    c.ring(16, 16, 14, 12.5, DGREEN, 30, 150)
    c.ring(16, 16, 14, 12.5, DGREEN, 210, 330)


def i_connect_no(c):
    plug(c, 3, 16, False, GREY)
    plug(c, 29, 16, True, GREY)
    cross(c, 16, 16, 4, RED, 3)


def i_download(c):
    tray(c)
    arrow(c, 16, 2, 24, GREEN, 5.5, 7)


def i_upload(c):
    tray(c)
    arrow(c, 16, 24, 2, BLUE, 5.5, 7)


def i_downloadm(c):
    chip(c, INK, GREY, 10, 22, 22, 29)
    arrow(c, 16, 1, 18, GREEN, 5, 6)


def i_uploadm(c):
    chip(c, INK, GREY, 10, 22, 22, 29)
    arrow(c, 16, 18, 1, BLUE, 5, 6)


def i_rebuild(c):
    circular_arrow(c, 16, 16, 10, GREEN, 4, 20, 180)
    circular_arrow(c, 16, 16, 10, GREEN, 4, 200, 360)


def i_ok(c):
    check(c, 0, 1, 1.0, GREEN, 5)


def i_undo(c):
    c.ring(17, 18, 11, 6.5, BLUE, 270, 90 + 360 if False else 90)
    c.rect(6, 6.5, 17, 11, BLUE)
    c.poly([(2, 8.75), (9, 2), (9, 15.5)], BLUE)
    c.rect(10, 24.5, 17, 29, BLUE)


def i_flash(c):
    bolt = [(19, 2), (6, 18), (14, 18), (11, 30), (26, 12), (17, 12), (22, 2)]
    c.poly(bolt, YELLOW)
    c.outline(bolt, 1.3, DYELLOW)


def i_EepReset(c):
    chip(c, INK, GREY, 5, 5, 19, 19)
    c.circle(23, 23, 8.5, WHITE)
    circular_arrow(c, 23, 23, 5.5, RED, 2.6, 40, 330)


def i_kwrite(c):
    page(c, 4, 3, 22, 29)
    text_lines(c, 7, 19, [12, 16, 20, 24])
    pencil(c, 14, 30, 30, 12)


def i_exit(c):
    door(c)
    harrow(c, 14, 31, 16, RED, 4, 6)


def i_cloud_download(c):
    cloud(c)
    arrow(c, 17, 12, 31, WHITE, 6.5, 7.5)
    arrow(c, 17, 12, 29, GREEN, 3.5, 5.5)


def i_cloud_upload(c):
    cloud(c)
    arrow(c, 17, 31, 9, WHITE, 6.5, 7.5)
    arrow(c, 17, 29, 11, GREEN, 3.5, 5.5)


# status panel
def i_armed(c):
    padlock(c, True, RED)


def i_disarmed(c):
    padlock(c, False, GREEN)


def i_moon(c):
    def crescent(r_out, r_cut):
        return lambda x, y: ((x - 15) ** 2 + (y - 17) ** 2 <= r_out ** 2 and
                             (x - 22) ** 2 + (y - 11) ** 2 > r_cut ** 2)
    c.shape(crescent(13, 9.5), (0, 0, 32, 32), DYELLOW)
    c.shape(crescent(11.6, 11), (0, 0, 32, 32), YELLOW)
    c.circle(26, 22, 1.2, DYELLOW)
    c.circle(28, 15, 0.9, DYELLOW)


def i_estat_home(c):
    house(c, ORANGE, PAPER, BROWN)


def i_omit(c):
    c.circle(16, 16, 13, GREY)
    c.circle(16, 16, 9.5, WHITE)
    c.line(8, 24, 24, 8, 4, GREY)


def led(c, color, glow):
    if glow:
        for i in range(8):
            a = math.radians(i * 45)
            c.line(16 + 11 * math.cos(a), 16 + 11 * math.sin(a), 16 + 14.5 * math.cos(a), 16 + 14.5 * math.sin(a), 2, color)
    c.circle(16, 16, 8.5, INK)
    c.circle(16, 16, 7, color)
    c.circle(13.5, 13.5, 2, WHITE)


def i_on(c):
    led(c, GREEN, False)


def i_on2(c):
    led(c, YELLOW, True)


def i_cam_32(c):
    c.rect(3, 9, 29, 26, INK, 3)
    c.rect(10, 6, 18, 10, INK, 1)
    c.circle(16, 17.5, 6.5, GREY)
    c.circle(16, 17.5, 4, (70, 130, 210))
    c.circle(24.5, 12.5, 1.3, RED)


def i_eye_icon(c):
    top, bot = (16, 24), (16, 8)

    def lens(x, y):
        return (x - 16) ** 2 + (y - 30) ** 2 <= 20 ** 2 and (x - 16) ** 2 + (y - 2) ** 2 <= 20 ** 2
    c.shape(lens, (0, 8, 32, 24), INK)
    c.shape(lambda x, y: (x - 16) ** 2 + (y - 31) ** 2 <= 18.3 ** 2 and (x - 16) ** 2 + (y - 1) ** 2 <= 18.3 ** 2,
            (0, 8, 32, 24), WHITE)
    c.circle(16, 16, 5.5, BLUE)
    c.circle(16, 16, 2.5, INK)
    c.circle(14.5, 14.5, 1, WHITE)
    del top, bot


def i_test(c):
    c.rect(12, 3, 20, 5, GREY, 1)
    flask = [(13, 5), (19, 5), (19, 13), (27, 27), (26, 29), (6, 29), (5, 27), (13, 13)]
    c.poly(flask, (230, 240, 250))
    c.poly([(9.5, 20), (22.5, 20), (27, 27), (26, 29), (6, 29), (5, 27)], (90, 190, 120))
    c.outline(flask, 1.4, INK)


def i_nobattery(c):
    battery(c, RED, 0.2)
    c.line(5, 28, 27, 6, 2.8, RED)


def i_wave(c):
    pts = [(2 + i * 0.5, 16 - 10 * math.sin(i * 0.5 / 28.0 * 4 * math.pi) * math.exp(-i * 0.5 / 40.0))
           for i in range(57)]
    c.line(2, 16, 30, 16, 1, LIGHT)
    c.polyline(pts, 2.6, BLUE)


def i_clocksyn(c):
    clock(c, 16, 16, 11)
    circular_arrow(c, 16, 16, 14, GREEN, 2.4, 100, 200)
    circular_arrow(c, 16, 16, 14, GREEN, 2.4, 280, 380)


def i_routein(c):
    door(c, (170, 120, 70))
    harrow(c, 31, 10, 16, ORANGE, 4, 6)


def i_routeout(c):
    door(c, (170, 120, 70))
    harrow(c, 12, 31, 16, ORANGE, 4, 6)


def i_bell(c):
    bell(c)


def i_warning(c):
    tri = [(16, 3), (30, 28), (2, 28)]
    c.poly(tri, YELLOW)
    c.outline(tri, 1.6, DYELLOW)
    c.line(16, 11, 16, 19, 3.2, INK)
    c.circle(16, 24, 1.8, INK)


def i_sensordetection(c):
    c.rect(11, 20, 21, 29, LIGHT, 2)
    c.ring(16, 20, 5, 0, GREY, 0, 180)
    c.outline([(11, 20), (21, 20), (21, 29), (11, 29)], 1.2, INK)
    for r in (8, 12):
        c.ring(16, 20, r + 1.2, r - 1.2, RED, 35, 145)


def i_estat_ok(c):
    c.circle(16, 16, 14, GREEN)
    check(c, 1, 1, 0.95, WHITE, 4)


def i_alarmmem(c):
    bell(c, (245, 120, 90), DRED)
    c.circle(24.5, 7.5, 6, BLUE)
    c.polyline([(21.5, 10.5), (21.5, 4.8), (24.5, 8), (27.5, 4.8), (27.5, 10.5)], 1.5, WHITE)


def i_prefire(c):
    flame = [(16, 2), (22, 10), (25, 18), (24, 24), (20, 29), (12, 29), (8, 24), (7, 18), (10, 12), (13, 15)]
    c.poly(flame, ORANGE)
    c.poly([(16, 14), (20, 20), (20, 25), (17, 28), (13, 27), (12, 23), (13, 19)], YELLOW)


def i_clockerror(c):
    clock(c, 14, 14, 12)
    badge_cross(c, 24, 24, 7)


def i_acfail(c):
    c.rect(8, 12, 24, 24, GREY, 3)
    c.line(12, 12, 12, 5, 2.5, INK)
    c.line(20, 12, 20, 5, 2.5, INK)
    c.line(16, 24, 16, 30, 3, INK)
    c.line(4, 28, 28, 4, 3, RED)


def i_comfail(c):
    c.line(16, 10, 9, 30, 2, INK)
    c.line(16, 10, 23, 30, 2, INK)
    c.line(11.5, 23, 20.5, 23, 1.6, INK)
    c.circle(16, 9, 2.5, INK)
    c.ring(16, 9, 7, 5.5, GREY, 120, 240)
    c.ring(16, 9, 7, 5.5, GREY, -60, 60)
    badge_cross(c, 24, 24, 6.5)


def i_cover(c):
    for i in range(4):
        x = 5 + i * 6.5
        c.rect(x, 26 - (i + 1) * 5.5, x + 4.5, 28, GREEN if i < 3 else LIGHT, 0.8)


def i_cell(c):
    c.rect(9, 2, 23, 30, INK, 3)
    c.rect(11, 6, 21, 23, (120, 190, 240))
    c.circle(16, 26.5, 1.6, GREY)


def i_wifiok(c):
    wifi(c, BLUE)


def i_ethok(c):
    rj45(c, GREEN)


def i_ethko(c):
    rj45(c, LIGHT)
    badge_cross(c, 24, 24, 7)


# other panels
def i_clear(c):
    c.poly([(3, 20), (15, 6), (29, 18), (17, 30), (11, 30)], PINK)
    c.poly([(3, 20), (9, 13.5), (22.5, 25.5), (17, 30), (11, 30)], (120, 140, 200))
    c.outline([(3, 20), (15, 6), (29, 18), (17, 30), (11, 30)], 1.3, INK)


def i_search64(c):
    c.line(19, 19, 28, 28, 5.5, BROWN)
    c.circle(13, 13, 10.5, INK)
    c.circle(13, 13, 8, (215, 235, 250))
    c.ring(13, 13, 6, 4.8, WHITE, 100, 170)


def i_logo(c):
    c.circle(16, 16, 15, DBLUE)
    c.circle(16, 16, 13, BLUE)
    c.rect(8, 8, 24, 12, WHITE, 1)
    c.rect(14, 8, 18, 25, WHITE, 1)


ICONS = [
    # tree (32 x 32)
    ("folder.png", 32, i_folder), ("open_folder.png", 32, i_open_folder), ("home.png", 32, i_home),
    ("chip.png", 32, i_chip), ("info.png", 32, i_info), ("doc-list.png", 32, i_doc_list),
    ("clipboard_check.png", 32, i_clipboard_check), ("modem.png", 32, i_modem), ("RS232.png", 32, i_RS232),
    # toolbar and dialog buttons (32 x 32)
    ("toolbar/filenew.png", 32, i_filenew), ("toolbar/fileopen.png", 32, i_fileopen),
    ("toolbar/filesave.png", 32, i_filesave), ("toolbar/filesaveas.png", 32, i_filesaveas),
    ("toolbar/fileclose.png", 32, i_fileclose), ("toolbar/configure.png", 32, i_configure),
    ("toolbar/connect_creating.png", 32, i_connect_creating), ("toolbar/connect_no.png", 32, i_connect_no),
    ("toolbar/download.png", 32, i_download), ("toolbar/upload.png", 32, i_upload),
    ("toolbar/downloadm.png", 32, i_downloadm), ("toolbar/uploadm.png", 32, i_uploadm),
    ("toolbar/rebuild.png", 32, i_rebuild), ("toolbar/ok.png", 32, i_ok), ("toolbar/undo.png", 32, i_undo),
    ("toolbar/flash.png", 32, i_flash), ("toolbar/EepReset.png", 32, i_EepReset),
    ("toolbar/kwrite.png", 32, i_kwrite), ("toolbar/exit.png", 32, i_exit),
    ("toolbar/cloud-download.png", 32, i_cloud_download), ("toolbar/cloud-upload.png", 32, i_cloud_upload),
    # status panel (32 x 32: its lists hold 32 x 32 images)
    ("estat/armed.png", 32, i_armed), ("estat/disarmed.png", 32, i_disarmed), ("estat/moon.png", 32, i_moon),
    ("estat/home.png", 32, i_estat_home), ("estat/omit.png", 32, i_omit), ("estat/on.png", 32, i_on),
    ("estat/on2.png", 32, i_on2), ("estat/cam_32.png", 32, i_cam_32), ("estat/eye_icon.png", 32, i_eye_icon),
    ("estat/test.png", 32, i_test), ("estat/nobattery.png", 32, i_nobattery), ("estat/wave.png", 32, i_wave),
    ("estat/clocksyn.png", 32, i_clocksyn), ("estat/routein.png", 32, i_routein),
    ("estat/routeout.png", 32, i_routeout), ("estat/bell.png", 32, i_bell), ("estat/warning.png", 32, i_warning),
    ("estat/sensordetection.png", 32, i_sensordetection), ("estat/ok.png", 32, i_estat_ok),
    ("estat/alarmmem.png", 32, i_alarmmem), ("estat/prefire.png", 32, i_prefire),
    ("estat/clockerror.png", 32, i_clockerror), ("estat/acfail.png", 32, i_acfail),
    ("estat/comfail.png", 32, i_comfail), ("estat/cover.png", 32, i_cover), ("estat/cell.png", 32, i_cell),
    ("estat/wifiok.png", 32, i_wifiok), ("estat/ethok.png", 32, i_ethok), ("estat/ethko.png", 32, i_ethko),
    # other panels
    ("clear.png", 32, i_clear), ("search64.png", 64, i_search64),
]

ICO_SIZES = (16, 32, 48)


def draw(fn, size):
    c = Canvas(size)
    fn(c)
    return c


def tone(path, notes, rate=22050):
    """16-bit mono PCM: each note (frequencies, seconds) with a soft attack and decay."""
    frames = bytearray()
    for freqs, secs in notes:
        n = int(rate * secs)
        for i in range(n):
            t = i / rate
            env = min(1.0, t / 0.01) * math.exp(-3.0 * t / secs)
            v = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
            frames += struct.pack("<h", int(max(-1.0, min(1.0, 0.6 * env * v)) * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    data = os.path.join(root, "data")
    for name, size, fn in ICONS:
        path = os.path.join(data, "icons", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(draw(fn, size)))
    with open(os.path.join(data, "icons", "talvanelogo.ico"), "wb") as f:
        f.write(ico_bytes([draw(i_logo, s) for s in ICO_SIZES]))
    # success: a rising major arpeggio; failure: a short low chord
    tone(os.path.join(data, "tada.wav"), [((523.25,), 0.12), ((659.25,), 0.12), ((783.99, 1046.5), 0.45)])
    tone(os.path.join(data, "chord.wav"), [((220.0, 261.63, 311.13), 0.5)])
    print("wrote %d icons, talvanelogo.ico, tada.wav and chord.wav under %s" % (len(ICONS), data))


if __name__ == "__main__":
    main()
