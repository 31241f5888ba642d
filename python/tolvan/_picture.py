"""Picture: a picture block as Python sees it, read and built by the kit,
as numpy arrays see it, and as it travels to another process (its bytes)."""

import ctypes
from typing import Any, Dict, List, Optional, Sequence, Tuple

from ._kit import HEAP_ALLOCATE, HostVar, kit, reading, take_block

HEADERS_SIZE = 54      # the file header and the 40-byte information header
PALETTE_SIZE = 1024    # 256 entries of blue, green, red, 0
UINT32_MAX = 0xFFFFFFFF


class Picture:
    """A picture: the BMP block JpegLoad gives and JpegSave takes.

    bmp is the block's bytes (a complete BMP file image); width, height,
    size and bits come from its headers; palette is the 256 (red, green,
    blue) entries of an 8-bit picture (None for 24-bit); rows are the
    image rows from the top, without padding: palette indexes (8-bit) or
    red, green, blue triples (24-bit). messages are the library's messages
    of the load that made it (a warning for a damaged file, say).

    numpy.asarray(picture) gives its pixels as a (height, width, 3) uint8
    array of red, green, blue rows from the top (read-only; numpy.array
    copies): a 24-bit picture's own bytes seen through strides, an 8-bit
    one looked up in its palette. A picture pickles as its bytes.
    """

    def __init__(self, bmp: bytes, messages: Sequence[str] = ()) -> None:
        self._bmp = bytes(bmp)
        self.messages: Tuple[str, ...] = tuple(messages)
        self._checked = False
        self._rgb: Optional[bytes] = None

    @property
    def bmp(self) -> bytes:
        """The block's bytes: a complete BMP file image. Fixed for the
        picture's life, since numpy's views of it read them in place."""
        return self._bmp

    def _var(self) -> HostVar:
        """The block lent to the kit, after checking it can be read."""
        var = reading(self._bmp)
        if not self._checked:
            _check_readable(self._bmp, var)
            self._checked = True
        return var

    @property
    def width(self) -> int:
        """The width in pixels (biWidth)."""
        var = self._var()
        return kit.tolvan_picture_width(var)

    @property
    def height(self) -> int:
        """The height in pixels (biHeight; the rows are stored bottom-up)."""
        var = self._var()
        return kit.tolvan_picture_height(var)

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height), as Pillow's Image.size."""
        return self.width, self.height

    @property
    def bits(self) -> int:
        """Bits per pixel: 8 (a palette) or 24 (blue, green, red)."""
        var = self._var()
        return kit.tolvan_picture_bits(var)

    @property
    def palette(self) -> Optional[List[Tuple[int, int, int]]]:
        """The 256 (red, green, blue) entries of an 8-bit picture; None for 24-bit."""
        var = self._var()
        if kit.tolvan_picture_bits(var) != 8:
            return None
        entries = ctypes.string_at(kit.tolvan_picture_palette(var), PALETTE_SIZE)
        return [(entries[i + 2], entries[i + 1], entries[i]) for i in range(0, PALETTE_SIZE, 4)]

    @property
    def rows(self) -> List[bytes]:
        """The image rows from the top, without padding: palette indexes
        (8-bit) or red, green, blue triples (24-bit)."""
        var = self._var()
        width, height = kit.tolvan_picture_width(var), kit.tolvan_picture_height(var)
        if kit.tolvan_picture_bits(var) == 8:
            return [ctypes.string_at(kit.tolvan_picture_row(var, r), width) for r in range(height)]
        rgb = self.to_rgb()
        return [rgb[r * 3 * width:(r + 1) * 3 * width] for r in range(height)]

    def to_rgb(self) -> bytes:
        """Every pixel from the top-left, row by row, as red, green, blue."""
        var = self._var()
        width, height = kit.tolvan_picture_width(var), kit.tolvan_picture_height(var)
        out = ctypes.create_string_buffer(max(3 * width * height, 1))
        if not kit.tolvan_picture_rgb_rows(var, out, 0, 3):
            raise ValueError("the picture's rows cannot be read")
        return out.raw[:3 * width * height]

    def save_bmp(self, path: Any) -> None:
        """Writes the block to path (or a binary file object) unchanged: a
        BMP file any viewer opens."""
        if hasattr(path, "write"):
            path.write(self.bmp)
            return
        with open(path, "wb") as file:
            file.write(self.bmp)

    @property
    def __array_interface__(self) -> Dict[str, Any]:
        """numpy's view of the pixels: (height, width, 3) uint8 RGB from the top."""
        var = self._var()
        width, height = kit.tolvan_picture_width(var), kit.tolvan_picture_height(var)
        interface: Dict[str, Any] = {"version": 3, "shape": (height, width, 3), "typestr": "|u1"}
        if kit.tolvan_picture_bits(var) == 24 and height > 0 and width > 0:
            # The top row is stored last; blue, green, red read backwards.
            stride = (3 * width + 3) & ~3
            top = ctypes.cast(kit.tolvan_picture_row(var, 0), ctypes.c_void_p).value
            interface["data"] = (top + 2, True)
            interface["strides"] = (-stride, 3, -1)
            return interface
        if self._rgb is None:
            self._rgb = self.to_rgb()
        interface["data"] = (ctypes.cast(ctypes.c_char_p(self._rgb), ctypes.c_void_p).value or 0, True)
        return interface

    def __reduce__(self) -> Any:
        return (Picture, (self.bmp, self.messages))

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Picture) and other.bmp == self.bmp

    def __hash__(self) -> int:
        return hash(self.bmp)

    @classmethod
    def from_rgb(cls, width: int, height: int, rgb: bytes) -> "Picture":
        """A 24-bit picture from width x height pixels of red, green, blue,
        row by row from the top-left."""
        _check_size(width, height)
        if len(rgb) != width * height * 3:
            raise ValueError("%dx%d pixels need %d RGB bytes, not %d"
                             % (width, height, width * height * 3, len(rgb)))
        built = HostVar(None, 0)
        if not kit.tolvan_picture_build_rgb(built, HEAP_ALLOCATE, width, height, bytes(rgb), 0):
            raise ValueError("a %dx%d picture would not fit the BMP's 32-bit sizes" % (width, height))
        return cls(take_block(built))

    @classmethod
    def from_indexed(cls, width: int, height: int, palette: Sequence[Tuple[int, int, int]],
                     indexes: bytes) -> "Picture":
        """An 8-bit picture from a palette of at most 256 (red, green,
        blue) entries (the rest black) and width x height palette indexes,
        row by row from the top-left."""
        _check_size(width, height)
        if len(palette) > 256:
            raise ValueError("a palette holds at most 256 entries, not %d" % len(palette))
        if len(indexes) != width * height:
            raise ValueError("%dx%d pixels need %d indexes, not %d"
                             % (width, height, width * height, len(indexes)))
        flat = bytes(value for entry in palette for value in entry)
        built = HostVar(None, 0)
        if not kit.tolvan_picture_build_indexed(built, HEAP_ALLOCATE, width, height, flat, len(palette),
                                                bytes(indexes), 0):
            raise ValueError("a %dx%d picture would not fit the BMP's 32-bit sizes" % (width, height))
        return cls(take_block(built))

    @classmethod
    def from_array(cls, array: Any) -> "Picture":
        """A 24-bit picture from an array of (height, width, 3) bytes of
        red, green, blue, rows from the top: a numpy uint8 array, or
        anything else giving such a buffer (numpy is not needed)."""
        try:
            view = memoryview(array)
        except TypeError:
            raise TypeError("from_array takes an array of (height, width, 3) bytes, not %s"
                            % type(array).__name__) from None
        if view.ndim != 3 or view.shape[2] != 3 or view.itemsize != 1 or view.format != "B":
            raise ValueError("from_array takes (height, width, 3) bytes of red, green, blue (uint8), not shape "
                             "%s of %r" % (view.shape, view.format))
        height, width = view.shape[0], view.shape[1]
        return cls.from_rgb(width, height, view.tobytes())

    def __repr__(self) -> str:
        try:
            return "<tolvan.Picture %dx%d, %d-bit>" % (self.width, self.height, self.bits)
        except ValueError as error:
            return "<tolvan.Picture of %d bytes: %s>" % (len(self.bmp), error)


def _check_readable(block: bytes, var: HostVar) -> None:
    """Raises ValueError for a block whose rows the kit cannot read."""
    if len(block) < HEADERS_SIZE:
        raise ValueError("the picture is %d bytes, shorter than the BMP headers (%d)" % (len(block), HEADERS_SIZE))
    if block[:2] != b"BM":
        raise ValueError("the picture does not start with 'BM'")
    bits = kit.tolvan_picture_bits(var)
    if bits not in (8, 24):
        raise ValueError("the picture has %d bits per pixel, not 8 or 24" % bits)
    if bits == 8 and not kit.tolvan_picture_palette(var):
        raise ValueError("the picture's palette lies outside its %d bytes" % len(block))
    width, height = kit.tolvan_picture_width(var), kit.tolvan_picture_height(var)
    if height > 0 and not kit.tolvan_picture_row(var, 0):
        raise ValueError("the picture's %dx%d rows lie outside its %d bytes" % (width, height, len(block)))


def _check_size(width: int, height: int) -> None:
    for side, value in (("width", width), ("height", height)):
        if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= UINT32_MAX:
            raise ValueError("the %s must be a whole number from 0 to %d, not %r" % (side, UINT32_MAX, value))
