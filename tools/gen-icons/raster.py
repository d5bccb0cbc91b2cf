"""A tiny anti-aliased raster for drawing icons with the standard library only.

Shapes are given in a 32-unit design space and scaled to the target size; every pixel is
sampled on a 4 x 4 grid and blended "over" what is already drawn. Writers for PNG (RGBA) and
ICO (32-bit BMP entries with their AND mask) are included.
"""
import math
import struct
import zlib

SUB = 4  # sub-samples per pixel and axis


class Canvas:
    def __init__(self, size, design=32.0):
        self.size = size
        self.k = size / design
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]

    # -- core: cover a shape given by an inclusion test in design units --
    def shape(self, inside, bbox, color):
        r, g, b = [c / 255.0 for c in color[:3]]
        a = (color[3] / 255.0) if len(color) > 3 else 1.0
        x0, y0, x1, y1 = bbox
        k = self.k
        px0 = max(0, int(math.floor(x0 * k)) - 1)
        py0 = max(0, int(math.floor(y0 * k)) - 1)
        px1 = min(self.size, int(math.ceil(x1 * k)) + 1)
        py1 = min(self.size, int(math.ceil(y1 * k)) + 1)
        step = 1.0 / SUB
        for py in range(py0, py1):
            for px in range(px0, px1):
                n = 0
                for sy in range(SUB):
                    y = (py + (sy + 0.5) * step) / k
                    for sx in range(SUB):
                        x = (px + (sx + 0.5) * step) / k
                        if inside(x, y):
                            n += 1
                if n:
                    self._blend(px, py, r, g, b, a * n / (SUB * SUB))

    def _blend(self, x, y, r, g, b, a):
        dr, dg, db, da = self.px[y][x]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        self.px[y][x] = ((r * a + dr * da * (1 - a)) / oa, (g * a + dg * da * (1 - a)) / oa,
                         (b * a + db * da * (1 - a)) / oa, oa)

    # -- shapes --
    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        self.shape(inside, (x0, y0, x1, y1), color)

    def circle(self, cx, cy, r, color):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), color)

    def ring(self, cx, cy, r_out, r_in, color, a0=None, a1=None):
        """Annulus; with a0/a1 (degrees, counter-clockwise from 3 o'clock) only that arc."""
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if not (r_in * r_in <= d <= r_out * r_out):
                return False
            if a0 is None:
                return True
            ang = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
            lo, hi = a0 % 360, a1 % 360
            return lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
        self.shape(inside, (cx - r_out, cy - r_out, cx + r_out, cy + r_out), color)

    def ellipse(self, cx, cy, rx, ry, color):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1,
                   (cx - rx, cy - ry, cx + rx, cy + ry), color)

    def poly(self, pts, color):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), color)

    def line(self, x0, y0, x1, y1, w, color):
        h = w / 2.0
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= h * h
        self.shape(inside, (min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h), color)

    def polyline(self, pts, w, color):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], w, color)

    def outline(self, pts, w, color):
        self.polyline(list(pts) + [pts[0]], w, color)

    def rgba_rows(self):
        rows = []
        for row in self.px:
            out = bytearray()
            for r, g, b, a in row:
                out += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
            rows.append(bytes(out))
        return rows


def png_bytes(canvas):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    ihdr = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico_bytes(canvases):
    """ICO with one 32-bit BMP entry per canvas (BGRA bottom-up, then a 1-bit AND mask)."""
    images = []
    for c in canvases:
        n = c.size
        rows = c.rgba_rows()
        xor = bytearray()
        for row in reversed(rows):
            for i in range(0, len(row), 4):
                r, g, b, a = row[i:i + 4]
                xor += bytes((b, g, r, a))
        mask_stride = ((n + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x in range(n):
                if row[x * 4 + 3] == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((n, header + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out
