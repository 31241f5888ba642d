"""The picture block's BMP layout: reading its fields and building one.

The module hands over and takes pictures as one block holding a complete
BMP file image (headers, palette for 8-bit, rows bottom-up, each padded to
a multiple of 4 bytes), all fields little-endian. The offsets are the host
kit's (include/tolvan_host.h), and a built block is the one the kit's
builders make, byte for byte: the tests hold both to the kit.
"""

import struct

FILE_HEADER_SIZE = 14  # the file header; the information header follows
INFO_HEADER_MIN = 40   # the smallest information header
TYPE_AT = 0            # "BM"
FILE_SIZE_AT = 2       # bfSize
OFF_BITS_AT = 10       # bfOffBits: where the pixel rows start
INFO_SIZE_AT = 14      # biSize, at least 40
WIDTH_AT = 18          # biWidth
HEIGHT_AT = 22         # biHeight, rows stored bottom-up
PLANES_AT = 26         # biPlanes, 16 bits, 1
BIT_COUNT_AT = 28      # biBitCount, 16 bits, 8 or 24
COMPRESSION_AT = 30    # biCompression
SIZE_IMAGE_AT = 34     # biSizeImage: stride x height
X_PELS_AT = 38         # biXPelsPerMeter
Y_PELS_AT = 42         # biYPelsPerMeter
CLR_USED_AT = 46       # biClrUsed
CLR_IMPORTANT_AT = 50
HEADERS_SIZE = 54      # file header and the 40-byte information header
PALETTE_SIZE = 1024    # 256 entries of blue, green, red, 0
UINT32_MAX = 0xFFFFFFFF


def stride(width, bits):
    """Bytes per stored row: width x bits / 8 rounded up to a multiple of 4."""
    return (width * (bits // 8) + 3) & ~3


class Layout:
    """Where a block keeps its palette and rows, read from its headers.

    Raises ValueError for a block whose rows cannot be read: shorter than
    both headers, not "BM", not 8 or 24 bits, or with its palette or rows
    outside the block.
    """

    def __init__(self, block):
        if len(block) < HEADERS_SIZE:
            raise ValueError("the picture is %d bytes, shorter than the BMP headers (%d)"
                             % (len(block), HEADERS_SIZE))
        if block[TYPE_AT:TYPE_AT + 2] != b"BM":
            raise ValueError("the picture does not start with 'BM'")
        self.width, = struct.unpack_from("<I", block, WIDTH_AT)
        self.height, = struct.unpack_from("<I", block, HEIGHT_AT)
        self.bits, = struct.unpack_from("<H", block, BIT_COUNT_AT)
        self.off_bits, = struct.unpack_from("<I", block, OFF_BITS_AT)
        info_size, = struct.unpack_from("<I", block, INFO_SIZE_AT)
        if self.bits not in (8, 24):
            raise ValueError("the picture has %d bits per pixel, not 8 or 24" % self.bits)
        self.stride = stride(self.width, self.bits)
        self.palette_at = None
        if self.bits == 8:
            self.palette_at = FILE_HEADER_SIZE + info_size
            if self.palette_at + PALETTE_SIZE > len(block):
                raise ValueError("the picture's palette lies outside its %d bytes" % len(block))
        if self.off_bits + self.stride * self.height > len(block):
            raise ValueError("the picture's %dx%d rows lie outside its %d bytes"
                             % (self.width, self.height, len(block)))

    def row_at(self, r):
        """Where image row r, counted from the top, starts in the block."""
        return self.off_bits + (self.height - 1 - r) * self.stride


def build(width, height, bits, palette, rows):
    """A block as JpegSave accepts it: headers, the 1024-byte palette
    (blue, green, red, 0 per entry) for 8-bit, then rows (each of
    width x bits / 8 bytes, top-down) stored bottom-up and padded with 0.
    Densities 0, biClrUsed 256 for 8-bit, as the kit builds them."""
    off_bits = HEADERS_SIZE + (PALETTE_SIZE if bits == 8 else 0)
    row_stride = stride(width, bits)
    if height != 0 and row_stride > (UINT32_MAX - off_bits) // height:
        raise ValueError("a %dx%d %d-bit picture would not fit the BMP's 32-bit sizes"
                         % (width, height, bits))
    image_size = row_stride * height
    size = off_bits + image_size
    block = bytearray(size)
    block[TYPE_AT:TYPE_AT + 2] = b"BM"
    struct.pack_into("<I", block, FILE_SIZE_AT, size)
    struct.pack_into("<I", block, OFF_BITS_AT, off_bits)
    struct.pack_into("<I", block, INFO_SIZE_AT, INFO_HEADER_MIN)
    struct.pack_into("<I", block, WIDTH_AT, width)
    struct.pack_into("<I", block, HEIGHT_AT, height)
    struct.pack_into("<H", block, PLANES_AT, 1)
    struct.pack_into("<H", block, BIT_COUNT_AT, bits)
    struct.pack_into("<I", block, SIZE_IMAGE_AT, image_size)
    struct.pack_into("<I", block, CLR_USED_AT, 256 if bits == 8 else 0)
    if bits == 8:
        block[HEADERS_SIZE:HEADERS_SIZE + len(palette)] = palette
    row_bytes = width * (bits // 8)
    for r in range(height):
        at = off_bits + (height - 1 - r) * row_stride
        block[at:at + row_bytes] = rows[r * row_bytes:(r + 1) * row_bytes]
    return bytes(block)
