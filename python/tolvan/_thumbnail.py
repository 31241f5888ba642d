"""Exact-fit thumbnails, made as the host kit's tolvan_thumbnail makes them
(the way `tolvan thumb` does): the upright picture fitted to the box
keeping its shape, one side equal to the box's; loaded by JpegLoad at the
smallest n/B still at least that size; resampled to 24 bits with the
kit's area-averaging (box) filter in exact integers; turned upright by the
file's EXIF orientation. The tests hold the bytes to the kit's.

The filter works on whole rows and columns at a time: a row (or a column)
of samples is one Python integer, each sample in a lane of its own wide
enough that no sum ever carries into the next, so a weighted sum of rows
is a few integer multiplications, and lanes go in and out by bytes
slicing.
"""

from . import _bmp, _headers, _results
from ._module import Error, _limit, file_name
from ._picture import Picture

DEFAULT_SIZE = (200, 200)  # tolvan thumb's --size


def fit_within(width, height, box_width, box_height):
    """The largest size with the shape of width x height within the box:
    one side equal to the box's, the other rounded to nearest (at least
    1). A box side of 0 sets no limit that way; with both 0 the size is
    kept. Enlarges a picture smaller than the box."""
    if width == 0 or height == 0 or (box_width == 0 and box_height == 0):
        return width, height
    # The width binds when the picture is at least as wide as the box for its height.
    if box_height == 0 or (box_width != 0 and width * box_height >= height * box_width):
        other = (height * box_width * 2 + width) // (2 * width)
        return box_width, min(max(other, 1), _bmp.UINT32_MAX)
    other = (width * box_height * 2 + height) // (2 * height)
    return min(max(other, 1), _bmp.UINT32_MAX), box_height


def _scaled(size, n, block_size):
    return (size * n + block_size - 1) // block_size


def _limits_for(frame, width, height):
    """The limits that make JpegLoad choose the smallest n/B whose picture
    is at least width x height (the largest n, 16/B, when none is)."""
    n = 1
    while n < 16 and not (_scaled(frame.width, n, frame.block_size) >= width and
                          _scaled(frame.height, n, frame.block_size) >= height):
        n += 1
    return _scaled(frame.width, n, frame.block_size), _scaled(frame.height, n, frame.block_size)


def _spans(source, target):
    """For each of target new pixels along a side of source old ones: its
    first old pixel and the weights of the old pixels under it. New pixel i
    covers [i x source, (i + 1) x source) in units where old pixel j covers
    [j x target, (j + 1) x target), so the weights are whole numbers and
    those of one new pixel add up to source."""
    spans = []
    for i in range(target):
        begin = i * source
        end = begin + source
        first = j = begin // target
        weights = []
        while j * target < end:
            low = j * target
            weights.append(min(low + target, end) - max(low, begin))
            j += 1
        spans.append((first, weights))
    return spans


def _lanes(samples, lane_bytes):
    """samples (bytes) as one integer, sample i in lane i of lane_bytes."""
    spread = bytearray(len(samples) * lane_bytes)
    spread[0::lane_bytes] = samples
    return int.from_bytes(spread, "little")


def resample(rgb, from_width, from_height, width, height):
    """width x height pixels (red, green, blue, top-down) resampled from
    from_width x from_height ones with the box filter: each new sample the
    mean of the old ones under it, weighted by how much of each it covers,
    rounded to nearest."""
    whole = from_width * from_height
    half = whole // 2
    largest = 255 * whole + half
    # The mean is (sum + half) // whole, taken as ((sum + half) x magic) >>
    # 8 x low_bytes: exact for every sum up to largest when 2^(8 x
    # low_bytes) >= largest x whole, and the quotient (below 256) is then
    # the lane's top byte.
    low_bytes = ((largest * whole).bit_length() + 7) // 8
    magic = -(-(1 << (8 * low_bytes)) // whole)
    lane = low_bytes + 1
    row_bytes = 3 * from_width
    lanes_across = 3 * width

    # Across: each old column (of one channel, all rows in lanes) weighted
    # into new columns, in lanes just wide enough for sums of from_width
    # samples.
    narrow = ((255 * from_width).bit_length() + 7) // 8
    columns = [_lanes(rgb[j::row_bytes], narrow) for j in range(row_bytes)]
    across = []
    for first, weights in _spans(from_width, width):
        for channel in range(3):
            across.append(sum(weight * columns[3 * (first + m) + channel] for m, weight in enumerate(weights)))
    del columns
    # Turned round into the wide lanes: lane j of column c goes to lane c of row j.
    turned = bytearray(from_height * lanes_across * lane)
    step = lanes_across * lane
    for c, column in enumerate(across):
        column = column.to_bytes(from_height * narrow, "little")
        for b in range(narrow):
            turned[c * lane + b::step] = column[b::narrow]
    del across
    rows = [int.from_bytes(turned[r * step:(r + 1) * step], "little") for r in range(from_height)]
    del turned

    # Down: old rows weighted into new ones, then each lane's mean.
    rounding = half * int.from_bytes((b"\x01" + bytes(lane - 1)) * lanes_across, "little")
    out = bytearray()
    for first, weights in _spans(from_height, height):
        total = sum(weight * rows[first + m] for m, weight in enumerate(weights))
        out += ((total + rounding) * magic).to_bytes(step, "little")[low_bytes::lane]
    return bytes(out)


def orient(rgb, width, height, orientation):
    """rgb (width x height, top-down) turned and mirrored upright as EXIF
    orientation 1 to 8 asks, and its new width and height."""
    if orientation <= 1:
        return rgb, width, height
    row_bytes = 3 * width
    if orientation <= 4:
        # 2 mirrors each row, 4 the order of rows, 3 both.
        rows = [rgb[r * row_bytes:(r + 1) * row_bytes] for r in range(height)]
        if orientation in (3, 4):
            rows.reverse()
        if orientation in (2, 3):
            for r, row in enumerate(rows):
                mirrored = bytearray(row_bytes)
                for channel in range(3):
                    mirrored[channel::3] = row[channel::3][::-1]
                rows[r] = mirrored
        return b"".join(rows), width, height
    # 5 to 8: new row y is a stored column, x = y (5, 6) or the last but y
    # (7, 8), read down (5, 8) or up (6, 7).
    out = bytearray(len(rgb))
    new_row_bytes = 3 * height
    for y in range(width):
        x = y if orientation in (5, 6) else width - 1 - y
        for channel in range(3):
            column = rgb[3 * x + channel::row_bytes]
            if orientation in (6, 7):
                column = column[::-1]
            out[y * new_row_bytes + channel:(y + 1) * new_row_bytes:3] = column
    return bytes(out), height, width


def _fits_bmp(width, height):
    return _bmp.stride(width, 24) <= (_bmp.UINT32_MAX - _bmp.HEADERS_SIZE) // height


def thumbnail(module, path, size=DEFAULT_SIZE, upright=True):
    """The thumbnail of the JPEG file at path, as tolvan_thumbnail makes it
    with the module (flags 0 when upright, else
    TOLVAN_THUMB_IGNORE_ORIENTATION): a 24-bit Picture carrying the load's
    messages. Raises Error with the kit's codes."""
    box_width, box_height = size
    box_width = _limit(box_width, "width")
    box_height = _limit(box_height, "height")
    if len(file_name(path)) > _results.NAME_MAX:
        raise Error("JpegLoad", path, _results.NAME_TOO_LONG, _results.load_result_text(_results.NAME_TOO_LONG))
    frame, orientation = _headers.read(path)
    if not upright or orientation == 0:
        orientation = 1
    # The box as the stored picture sees it.
    if orientation >= 5:
        box_width, box_height = box_height, box_width
    if frame is not None:
        width, height = fit_within(frame.width, frame.height, box_width, box_height)
        limits = _limits_for(frame, width, height)
    else:
        # No frame to go by: the module's own fit, and its message if the file is no JPEG.
        limits = (box_width, box_height)
    loaded = module.load(path, limits)
    if frame is None:
        width, height = fit_within(loaded.width, loaded.height, box_width, box_height)
    try:
        if not _fits_bmp(width, height):
            raise MemoryError
        rgb = resample(loaded.to_rgb(), loaded.width, loaded.height, width, height)
        rgb, width, height = orient(rgb, width, height, orientation)
        picture = Picture.from_rgb(width, height, rgb)
    except MemoryError:
        raise Error("thumbnail", path, _results.KIT_NO_MEMORY, _results.load_result_text(_results.KIT_NO_MEMORY),
                    loaded.messages) from None
    picture.messages = loaded.messages
    return picture
