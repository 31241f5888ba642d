"""The host kit, compiled as a small shared library beside this package
(tolvan_kit.so, tolvan_kit.dll), loaded with ctypes: the records of
include/tolvan.h and include/tolvan_host.h the package hands it, and the
functions it calls. Every rule (module loading, the tagged call, the BMP
layout, frame, EXIF and ICC profile reading, fit, crop, resampling, memory
in and out) is the kit's; ctypes lets go of the interpreter lock while a kit function runs.

A call's host table is the kit's heap for blocks and a print of the
call's own that gathers its messages, so calls made at once from several
threads never see each other's.
"""

import ctypes
import os
import sys
from typing import Any, List, Tuple

WINDOWS = sys.platform == "win32"
KIT_FILE = "tolvan_kit.dll" if WINDOWS else "tolvan_kit.so"
# On 32-bit Windows the host's services are __stdcall; the kit's own
# functions are plain C everywhere.
_SERVICE_TYPE = ctypes.WINFUNCTYPE if WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CFUNCTYPE

PATH_MAX = 4096   # TOLVAN_HOST_PATH_MAX
ERROR_MAX = 2048  # TOLVAN_HOST_ERROR_MAX
PLACE_FILE = 1      # TOLVAN_HOST_PLACE_FILE
PLACE_SEARCH = 2    # TOLVAN_HOST_PLACE_SEARCH
PLACE_UNKNOWN = -1  # TOLVAN_HOST_PLACE_UNKNOWN
THUMB_IGNORE_ORIENTATION = 1  # TOLVAN_THUMB_IGNORE_ORIENTATION
THUMB_CROP = 2                # TOLVAN_THUMB_CROP
THUMB_FINEST = 4              # TOLVAN_THUMB_FINEST
THUMB_FAST = 8                # TOLVAN_THUMB_FAST
THUMB_NO_ENLARGE = 16         # TOLVAN_THUMB_NO_ENLARGE


class HostVar(ctypes.Structure):
    """A host variable: its content and the content's length."""
    _fields_ = [("data", ctypes.c_void_p), ("length", ctypes.c_uint32)]


_PRINT = _SERVICE_TYPE(None, ctypes.c_char_p)


class HostServices(ctypes.Structure):
    """The host's services lent to a call (the slots hold function addresses)."""
    _fields_ = [("reserved1", ctypes.c_void_p), ("reserved2", ctypes.c_void_p), ("allocate", ctypes.c_void_p),
                ("release", ctypes.c_void_p), ("print", ctypes.c_void_p)]


class TolvanModule(ctypes.Structure):
    """A loaded module: the loader's handle, the two entry points, its path
    and why the last open failed."""
    _fields_ = [("handle", ctypes.c_void_p), ("load", ctypes.c_void_p), ("save", ctypes.c_void_p),
                ("path", ctypes.c_char * PATH_MAX), ("error", ctypes.c_char * ERROR_MAX)]


class TolvanJpegFrame(ctypes.Structure):
    """A JPEG file's first frame header and its first scan's block size."""
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("components", ctypes.c_uint32),
                ("precision", ctypes.c_uint32), ("marker", ctypes.c_uint32), ("progressive", ctypes.c_int),
                ("block_size", ctypes.c_uint32)]


class TolvanLoadSize(ctypes.Structure):
    """The picture JpegLoad gives and the scale it decoded at."""
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("scale_num", ctypes.c_uint32),
                ("scale_denom", ctypes.c_uint32)]


class TolvanThumbInfo(ctypes.Structure):
    """What tolvan_thumbnail found and did."""
    _fields_ = [("frame", TolvanJpegFrame), ("orientation", ctypes.c_uint), ("loaded", TolvanLoadSize),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32)]


RECORDS = (HostVar, HostServices, TolvanModule, TolvanJpegFrame, TolvanLoadSize, TolvanThumbInfo)
# The kit's TolvanConvertColoursFn: (context, blue green red colours, count).
CONVERT_COLOURS = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)

_p = ctypes.POINTER
_u8, _u32, _ptr = ctypes.c_uint8, ctypes.c_uint32, ctypes.c_void_p
# name: (result, arguments)
_FUNCTIONS = {
    "tolvan_module_open": (ctypes.c_int, [_p(TolvanModule), ctypes.c_char_p]),
    "tolvan_module_find": (ctypes.c_int, [_p(TolvanModule), ctypes.c_char_p]),
    "tolvan_module_place": (ctypes.c_int, [ctypes.c_uint, ctypes.c_char_p, ctypes.c_size_t]),
    "tolvan_heap_release": (None, [_ptr, _u32]),
    "tolvan_load": (_u8, [_p(TolvanModule), _p(HostServices), ctypes.c_char_p, _p(HostVar), _u32, _u32]),
    "tolvan_save": (_u8, [_p(TolvanModule), _p(HostServices), ctypes.c_char_p, _p(HostVar)]),
    "tolvan_load_memory": (_u8, [_p(TolvanModule), _p(HostServices), ctypes.c_char_p, ctypes.c_size_t, _p(HostVar),
                                 _u32, _u32]),
    "tolvan_save_memory": (_u8, [_p(TolvanModule), _p(HostServices), _p(HostVar), _p(HostVar)]),
    "tolvan_thumbnail_converted": (_u8, [_p(TolvanModule), _p(HostServices), ctypes.c_char_p, _p(HostVar), _u32,
                                         _u32, ctypes.c_uint, CONVERT_COLOURS, _ptr, _p(TolvanThumbInfo)]),
    "tolvan_jpeg_icc_read": (ctypes.c_int, [ctypes.c_char_p, _ptr, _p(HostVar)]),
    "tolvan_load_result_text": (ctypes.c_char_p, [_u8]),
    "tolvan_save_result_text": (ctypes.c_char_p, [_u8]),
    "tolvan_picture_width": (_u32, [_p(HostVar)]),
    "tolvan_picture_height": (_u32, [_p(HostVar)]),
    "tolvan_picture_bits": (_u32, [_p(HostVar)]),
    "tolvan_picture_palette": (_ptr, [_p(HostVar)]),
    "tolvan_picture_row": (_ptr, [_p(HostVar), _u32]),
    "tolvan_picture_rgb_rows": (ctypes.c_int, [_p(HostVar), ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint]),
    "tolvan_picture_build_rgb": (ctypes.c_int, [_p(HostVar), _ptr, _u32, _u32, ctypes.c_char_p, ctypes.c_size_t]),
    "tolvan_picture_build_indexed": (ctypes.c_int, [_p(HostVar), _ptr, _u32, _u32, ctypes.c_char_p, _u32,
                                                    ctypes.c_char_p, ctypes.c_size_t]),
}


def _open_kit() -> Any:
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), KIT_FILE)
    try:
        library = ctypes.CDLL(path)
    except OSError as error:
        raise ImportError("tolvan: the host kit library %s cannot be loaded: %s" % (path, error)) from None
    for name, (result, arguments) in _FUNCTIONS.items():
        function = getattr(library, name)
        function.restype = result
        function.argtypes = arguments
    return library


kit = _open_kit()
HEAP_ALLOCATE = ctypes.cast(kit.tolvan_heap_allocate, ctypes.c_void_p).value
HEAP_RELEASE = ctypes.cast(kit.tolvan_heap_release, ctypes.c_void_p).value


class CallHost:
    """One call's host table (the kit's heap, a print of its own) and the
    messages the call printed."""

    def __init__(self) -> None:
        self._messages: List[str] = []
        self._pieces: List[bytes] = []
        self._print = _PRINT(self._take)  # kept alive as long as the table
        self.table = HostServices(None, None, HEAP_ALLOCATE, HEAP_RELEASE,
                                  ctypes.cast(self._print, ctypes.c_void_p).value)

    def _take(self, text: bytes) -> None:
        # Each message comes as its text, then a separate "\r\n".
        if text == b"\r\n":
            self._end_message()
        elif text is not None:
            self._pieces.append(text)

    def _end_message(self) -> None:
        if self._pieces:
            self._messages.append(b"".join(self._pieces).decode("utf-8", "backslashreplace"))
            self._pieces = []

    def messages(self) -> Tuple[str, ...]:
        self._end_message()
        return tuple(self._messages)


def take_block(var: HostVar) -> bytes:
    """A block the kit's heap handed over, as bytes; the block goes back."""
    try:
        return ctypes.string_at(var.data, var.length) if var.length else b""
    finally:
        if var.data:
            kit.tolvan_heap_release(var.data, var.length)
        var.data = None
        var.length = 0


def reading(block: bytes) -> HostVar:
    """A host variable that lends the kit (or the module) block to read,
    without a copy; it keeps block alive as long as itself."""
    var = HostVar(ctypes.cast(ctypes.c_char_p(block), ctypes.c_void_p), len(block))
    var._block = block  # type: ignore[attr-defined]
    return var
