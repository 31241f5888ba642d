"""What a thumbnail reads of a JPEG file before loading it: the frame's
size and block size, and the EXIF orientation.

Both walks are the host kit's (tolvan_jpeg_frame_read and
tolvan_jpeg_orientation_read) step for step, trusting only the segment
lengths, so a damaged file gives the kit's answer, never a read past what
the file holds; the tests hold them to the kit through the thumbnails.
"""

ORIENTATION_TAG = 0x0112
EXIF_START = b"Exif\0\0"


class Frame:
    """The first frame header's size and the block size B its first scan
    gives (0 when no scan header was read): the module's fit scales by n/B."""

    def __init__(self, width, height, marker):
        self.width = width
        self.height = height
        self.marker = marker
        self.progressive = marker in (0xC2, 0xC6, 0xCA, 0xCE)
        self.block_size = 0


class _Bytes:
    """A file's bytes as the kit's reader takes them: -1 at the end."""

    def __init__(self, file):
        self._file = file

    def byte(self):
        got = self._file.read(1)
        return got[0] if got else -1

    def word(self):
        high = self.byte()
        low = self.byte()
        if high < 0 or low < 0:
            return -1
        return high << 8 | low

    def take(self, count):
        """Up to count bytes; fewer at the end."""
        return self._file.read(count) if count > 0 else b""

    def skip(self, count):
        return len(self.take(count)) == count if count > 0 else True


def _is_frame(marker):
    # SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC)


def _next_marker(data):
    """The marker after fill bytes, or None when not at a marker."""
    marker = data.byte()
    if marker != 0xFF:
        return None
    while marker == 0xFF:
        marker = data.byte()
    return marker


def _has_no_length(marker):
    # TEM and RSTn
    return marker == 0x01 or 0xD0 <= marker <= 0xD7


def _block_size(frame, scan_components, end_of_band):
    """The block size the library derives from the first scan's end of
    band: k x k blocks end at index k*k - 1."""
    if frame.marker == 0xC0 or (frame.progressive and scan_components != 0):
        return 8
    for k in range(1, 17):
        if end_of_band == k * k - 1:
            return k
    return 0


def _walk_frame(data):
    frame = None
    if data.byte() != 0xFF or data.byte() != 0xD8:
        return None
    while True:
        marker = _next_marker(data)
        if marker is None or marker < 0 or marker in (0xD9, 0xD8, 0x00):
            return frame  # damage is the decoder's business
        if _has_no_length(marker):
            continue
        length = data.word()
        if length < 2:
            return frame
        if marker == 0xDA:
            if frame is None:
                return None
            components = data.byte()
            if components < 0 or not data.skip(2 * components + 1):
                return frame  # a cut scan header: block size not known
            end_of_band = data.byte()
            if end_of_band >= 0:
                frame.block_size = _block_size(frame, components, end_of_band)
            return frame
        if _is_frame(marker) and frame is None:
            precision = data.byte()
            height = data.word()
            width = data.word()
            components = data.byte()
            if precision < 0 or height <= 0 or width <= 0 or components < 0 or length < 8:
                return None
            frame = Frame(width, height, marker)
            if not data.skip(length - 8):
                return frame
            continue
        if not data.skip(length - 2):
            return frame


def _exif_orientation(body):
    """The orientation in an APP1 segment's body ("Exif\\0\\0", a TIFF
    header, the first image directory); 0 when it has none. Offsets count
    from the TIFF header; each is checked against what is left."""
    if len(body) < 6 + 8 or body[:6] != EXIF_START:
        return 0
    tiff = body[6:]
    if tiff[:2] == b"II":
        order = "little"
    elif tiff[:2] == b"MM":
        order = "big"
    else:
        return 0

    def field(at, size):
        return int.from_bytes(tiff[at:at + size], order)

    if field(2, 2) != 42:
        return 0
    directory = field(4, 4)
    if directory > len(tiff) or len(tiff) - directory < 2:
        return 0
    for i in range(field(directory, 2)):
        at = directory + 2 + 12 * i
        if at > len(tiff) or len(tiff) - at < 12:
            return 0
        # Tag 0x0112, type SHORT (3), one value, held in the entry itself.
        if field(at, 2) == ORIENTATION_TAG:
            value = field(at + 8, 2)
            if field(at + 2, 2) != 3 or field(at + 4, 4) != 1 or not 1 <= value <= 8:
                return 0
            return value
    return 0


def _walk_orientation(data):
    """The first APP1 segment before the first scan that starts "Exif" decides."""
    if data.byte() != 0xFF or data.byte() != 0xD8:
        return 0
    while True:
        marker = _next_marker(data)
        if marker is None or marker < 0 or marker in (0xD9, 0xDA, 0xD8, 0x00):
            return 0
        if _has_no_length(marker):
            continue
        length = data.word()
        if length < 2:
            return 0
        if marker != 0xE1:
            if not data.skip(length - 2):
                return 0
            continue
        body = data.take(length - 2)
        if len(body) >= 6 and body[:6] == EXIF_START:
            return _exif_orientation(body)
        if len(body) < length - 2:
            return 0


def read(path):
    """The file's frame (None when it has none the kit can read, or its
    block size is not known) and its EXIF orientation (0 when none)."""
    try:
        with open(path, "rb") as file:
            frame = _walk_frame(_Bytes(file))
            file.seek(0)
            orientation = _walk_orientation(_Bytes(file))
    except OSError:
        return None, 0
    if frame is not None and frame.block_size == 0:
        frame = None
    return frame, orientation
