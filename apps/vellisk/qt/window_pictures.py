"""Pictures for the window tests: screenshots (PPM from ImageMagick's import), the
BMP files fiftool writes, PNG output for people, and the comparisons. Every picture
is held as rows of RGB bytes, top row first, as it appears on screen."""

import struct
import zlib

WHITE = b"\xff\xff\xff"


class Rect:
    def __init__(self, left, top, width, height):
        self.left, self.top, self.width, self.height = left, top, width, height

    @property
    def right(self):
        return self.left + self.width

    @property
    def bottom(self):
        return self.top + self.height

    def __repr__(self):
        return "%dx%d at %d,%d" % (self.width, self.height, self.left, self.top)


class Picture:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows


class Shot(Picture):
    """A screenshot of the whole screen."""

    def pixel(self, x, y):
        return self.rows[y][3 * x:3 * x + 3]

    def span(self, y, left, right):
        return self.rows[y][3 * left:3 * right]

    def all_white(self, rect):
        white = WHITE * rect.width
        return all(self.span(y, rect.left, rect.right) == white for y in range(rect.top, rect.bottom))

    def has_ink(self, rect):
        """Whether any pixel in rect is dark, as text is."""
        for y in range(max(rect.top, 0), min(rect.bottom, self.height)):
            row = self.span(y, max(rect.left, 0), min(rect.right, self.width))
            for i in range(0, len(row), 3):
                if max(row[i:i + 3]) < 100:
                    return True
        return False

    def expected_row(self, view, picture, y):
        """What row y of the view must hold: the picture's row, cut off at the view's
        right edge, then white; white below the picture."""
        if picture is None or y - view.top >= picture.height:
            return WHITE * view.width
        shown = min(picture.width, view.width)
        row = picture.rows[y - view.top][:3 * shown]
        return row + WHITE * (view.width - shown)

    def shows(self, view, picture):
        return all(self.span(y, view.left, view.right) == self.expected_row(view, picture, y)
                   for y in range(view.top, view.bottom))

    def difference(self, view, picture):
        wrong, first = 0, None
        for y in range(view.top, view.bottom):
            got = self.span(y, view.left, view.right)
            want = self.expected_row(view, picture, y)
            if got == want:
                continue
            for x in range(view.width):
                if got[3 * x:3 * x + 3] != want[3 * x:3 * x + 3]:
                    wrong += 1
                    if first is None:
                        first = (view.left + x, y, got[3 * x:3 * x + 3].hex(),
                                 want[3 * x:3 * x + 3].hex())
        if first is None:
            return "client area %r as expected" % view
        return ("%d pixels differ in the client area %r, the first at %d,%d: %s instead of %s"
                % ((wrong, view) + first))


def find_view(shot, window):
    """The client area below the menu bar in a screenshot where it is white: its left
    edge is the window's, its top the first white row, its right and bottom edges where
    the scroll bars begin. None unless both scroll bars are there."""
    wx, wy, ww, wh = window
    if wx < 0 or wy < 0 or wx + ww > shot.width or wy + wh > shot.height:
        return None
    probe = wx + 2
    top = next((y for y in range(wy, wy + wh - 4)
                if all(shot.pixel(probe, y + d) == WHITE for d in range(4))), None)
    if top is None:
        return None
    right = next((x for x in range(wx, wx + ww) if shot.pixel(x, top) != WHITE), wx + ww)
    bottom = next((y for y in range(top, wy + wh) if shot.pixel(wx, y) != WHITE), wy + wh)
    if wx + ww - right < 6 or wy + wh - bottom < 6:
        return None
    return Rect(wx, top, right - wx, bottom - top)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("%s: not an 8-bit binary PPM" % path)
    width, height = int(fields[1]), int(fields[2])
    stride = 3 * width
    rows = [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)]
    if len(rows[-1]) != stride:
        raise ValueError("%s: truncated" % path)
    return Shot(width, height, rows)


def read_bmp(path):
    """A 24-bit uncompressed BMP, bottom-up or top-down, as rows top first in RGB."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError("%s: not a BMP" % path)
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits != 24 or compression != 0 or width <= 0 or height == 0:
        raise ValueError("%s: not an uncompressed 24-bit BMP" % path)
    stride = (3 * width + 3) & ~3
    count = abs(height)
    rows = []
    for t in range(count):
        stored = count - 1 - t if height > 0 else t
        start = offset + stored * stride
        bgr = data[start:start + 3 * width]
        if len(bgr) != 3 * width:
            raise ValueError("%s: truncated" % path)
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
        rows.append(bytes(rgb))
    return Picture(width, count, rows)


def write_png(picture, path):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + row for row in picture.rows)
    header = struct.pack(">IIBBBBB", picture.width, picture.height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
