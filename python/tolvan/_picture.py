"""Picture: a picture block as Python sees it, and pictures made from pixels."""

from . import _bmp


class Picture:
    """A picture: the BMP block JpegLoad gives and JpegSave takes.

    bmp is the block's bytes (a complete BMP file image); width, height and
    bits come from its headers; palette is the 256 (red, green, blue)
    entries of an 8-bit picture (None for 24-bit); rows are the image rows
    from the top, without padding: palette indexes (8-bit) or red, green,
    blue triples (24-bit). messages are the library's messages of the load
    that made it (a warning for a damaged file, say).
    """

    def __init__(self, bmp, messages=()):
        self.bmp = bytes(bmp)
        self.messages = tuple(messages)
        self._layout = None

    def _read(self):
        if self._layout is None:
            self._layout = _bmp.Layout(self.bmp)
        return self._layout

    @property
    def width(self):
        return self._read().width

    @property
    def height(self):
        return self._read().height

    @property
    def bits(self):
        return self._read().bits

    @property
    def palette(self):
        layout = self._read()
        if layout.bits != 8:
            return None
        entries = self.bmp[layout.palette_at:layout.palette_at + _bmp.PALETTE_SIZE]
        return [(entries[i + 2], entries[i + 1], entries[i]) for i in range(0, _bmp.PALETTE_SIZE, 4)]

    def _stored_rows(self):
        """The rows from the top as stored, without padding."""
        layout = self._read()
        row_bytes = layout.width * (layout.bits // 8)
        return [self.bmp[layout.row_at(r):layout.row_at(r) + row_bytes] for r in range(layout.height)]

    @property
    def rows(self):
        rows = self._stored_rows()
        if self._read().bits == 24:
            rows = [_swap_red_blue(row) for row in rows]
        return rows

    def to_rgb(self):
        """Every pixel from the top-left, row by row, as red, green, blue."""
        stored = b"".join(self._stored_rows())
        if self._read().bits == 24:
            return _swap_red_blue(stored)
        entries = self.bmp[self._read().palette_at:self._read().palette_at + _bmp.PALETTE_SIZE]
        rgb = bytearray(3 * len(stored))
        for channel, at in ((0, 2), (1, 1), (2, 0)):
            rgb[channel::3] = stored.translate(entries[at::4])
        return bytes(rgb)

    def save_bmp(self, path):
        """Writes the block to path unchanged: a BMP file any viewer opens."""
        with open(path, "wb") as file:
            file.write(self.bmp)

    @classmethod
    def from_rgb(cls, width, height, rgb):
        """A 24-bit picture from width x height pixels of red, green, blue,
        row by row from the top-left."""
        _check_size(width, height)
        if len(rgb) != width * height * 3:
            raise ValueError("%dx%d pixels need %d RGB bytes, not %d"
                             % (width, height, width * height * 3, len(rgb)))
        return cls(_bmp.build(width, height, 24, None, _swap_red_blue(bytes(rgb))))

    @classmethod
    def from_indexed(cls, width, height, palette, indexes):
        """An 8-bit picture from a palette of at most 256 (red, green,
        blue) entries (the rest black) and width x height palette indexes,
        row by row from the top-left."""
        _check_size(width, height)
        if len(palette) > 256:
            raise ValueError("a palette holds at most 256 entries, not %d" % len(palette))
        if len(indexes) != width * height:
            raise ValueError("%dx%d pixels need %d indexes, not %d"
                             % (width, height, width * height, len(indexes)))
        entries = b"".join(bytes((blue, green, red, 0)) for red, green, blue in palette)
        return cls(_bmp.build(width, height, 8, entries, bytes(indexes)))

    def __repr__(self):
        try:
            return "<tolvan.Picture %dx%d, %d-bit>" % (self.width, self.height, self.bits)
        except ValueError as error:
            return "<tolvan.Picture of %d bytes: %s>" % (len(self.bmp), error)


def _swap_red_blue(pixels):
    """Red, green, blue triples as blue, green, red (and back)."""
    swapped = bytearray(pixels)
    swapped[0::3] = pixels[2::3]
    swapped[2::3] = pixels[0::3]
    return bytes(swapped)


def _check_size(width, height):
    for side, value in (("width", width), ("height", height)):
        if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= _bmp.UINT32_MAX:
            raise ValueError("the %s must be a whole number from 0 to %d, not %r" % (side, _bmp.UINT32_MAX, value))
