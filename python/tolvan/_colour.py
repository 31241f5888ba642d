"""A thumbnail's colours as a colour-managed viewer shows the photo: the
JPEG's embedded ICC profile, read by the kit (tolvan_jpeg_icc_read), is
applied with Little CMS (liblcms2, loaded through ctypes when first
needed), turning the loaded picture's palette into sRGB before the kit
averages it. The choices are `tolvan thumb`'s, so both give the same
bytes: relative colorimetric without black point compensation, no
1-pixel cache, blue, green, red colours in and out (a grey profile reads
the green channel), one Little CMS context per call. Where Little CMS
cannot be loaded the colours stay as stored, and the picture says so."""

import ctypes
import ctypes.util
import threading
from typing import Any, Optional, Tuple

from ._kit import CONVERT_COLOURS, HEAP_ALLOCATE, HostVar, kit, take_block

# lcms2.h's values.
_TYPE_BGR_8 = (4 << 16) | (3 << 3) | 1 | (1 << 10)  # COLORSPACE_SH(PT_RGB)|CHANNELS_SH(3)|BYTES_SH(1)|DOSWAP_SH(1)
_TYPE_GRAY_8 = (3 << 16) | (1 << 3) | 1             # COLORSPACE_SH(PT_GRAY)|CHANNELS_SH(1)|BYTES_SH(1)
_INTENT_RELATIVE_COLORIMETRIC = 1
_FLAGS_NOCACHE = 0x0040
_SIG_RGB = 0x52474220   # 'RGB '
_SIG_GRAY = 0x47524159  # 'GRAY'
_INFO_DESCRIPTION = 0

_p = ctypes.c_void_p
# name: (result, arguments)
_FUNCTIONS = {
    "cmsCreateContext": (_p, [_p, _p]),
    "cmsDeleteContext": (None, [_p]),
    "cmsOpenProfileFromMemTHR": (_p, [_p, _p, ctypes.c_uint32]),
    "cmsCreate_sRGBProfileTHR": (_p, [_p]),
    "cmsCloseProfile": (ctypes.c_int, [_p]),
    "cmsGetColorSpace": (ctypes.c_uint32, [_p]),
    "cmsCreateTransformTHR": (_p, [_p, _p, ctypes.c_uint32, _p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]),
    "cmsDeleteTransform": (None, [_p]),
    "cmsDoTransform": (None, [_p, _p, _p, ctypes.c_uint32]),
    "cmsGetProfileInfoASCII": (ctypes.c_uint32, [_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                                 ctypes.c_char_p, ctypes.c_uint32]),
}

_lock = threading.Lock()
_loaded: Optional[Tuple[Any, str]] = None  # (the library or None, why it is None)


def little_cms() -> Tuple[Any, str]:
    """Little CMS, loaded on first use: (the library, "") or (None, why not)."""
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = _open_little_cms()
        return _loaded


def _open_little_cms() -> Tuple[Any, str]:
    name = ctypes.util.find_library("lcms2")
    if name is None:
        return None, "Little CMS (liblcms2) is not installed"
    try:
        library = ctypes.CDLL(name)
        for function, (result, arguments) in _FUNCTIONS.items():
            entry = getattr(library, function)
            entry.restype = result
            entry.argtypes = arguments
    except (OSError, AttributeError) as error:
        return None, "Little CMS (%s) cannot be loaded: %s" % (name, error)
    return library, ""


class _Handles:
    """Little CMS objects of one call, each released with its own call."""

    def __init__(self, lcms: Any) -> None:
        self.lcms = lcms
        self.context = self.source = self.srgb = self.transform = None

    def close(self) -> None:
        if self.transform:
            self.lcms.cmsDeleteTransform(self.transform)
        for profile in (self.source, self.srgb):
            if profile:
                self.lcms.cmsCloseProfile(profile)
        if self.context:
            self.lcms.cmsDeleteContext(self.context)


def _description(lcms: Any, profile: int) -> str:
    text = ctypes.create_string_buffer(128)
    lcms.cmsGetProfileInfoASCII(profile, _INFO_DESCRIPTION, b"en", b"US", text, len(text))
    return "".join(chr(c) if 0x20 <= c < 0x7F else "?" for c in text.value).rstrip(" ")


class SrgbConversion:
    """The conversion into sRGB from the embedded profile of the JPEG file
    name, readied before the thumbnail is made: the kit turns the loaded
    picture's palette through .function (tolvan_thumbnail_converted; a
    null one when the colours stay as stored). colours is None when the
    file has no profile, "srgb" when it is applied, "stored" when it is
    not (always, when apply is False); note says so in `tolvan thumb`'s
    words ("" when no profile). A context manager: its Little CMS objects
    are released on leaving."""

    def __init__(self, name: bytes, apply: bool) -> None:
        self.colours: Optional[str] = None
        self.note = ""
        self.function: Any = CONVERT_COLOURS()
        self._handles: Optional[_Handles] = None
        self._grey = False
        profile = HostVar(None, 0)
        found = kit.tolvan_jpeg_icc_read(name, HEAP_ALLOCATE, profile)
        if found == 0:
            return
        self.colours = "stored"
        if found < 0:
            self.note = "its colour profile left as stored (no memory to read it)"
            return
        data = take_block(profile)
        if not apply:
            self.note = "its colour profile left as stored (colours='stored')"
            return
        lcms, why = little_cms()
        if lcms is None:
            self.note = "its colour profile left as stored (%s)" % why
            return
        self._handles = _Handles(lcms)
        try:
            self.note = self._ready(data)
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> "SrgbConversion":
        return self

    def __exit__(self, *_exception: Any) -> None:
        self.close()

    def close(self) -> None:
        if self._handles is not None:
            self._handles.close()
            self._handles = None
        self.function = CONVERT_COLOURS()

    def _ready(self, data: bytes) -> str:
        handles = self._handles
        assert handles is not None
        lcms = handles.lcms
        handles.context = lcms.cmsCreateContext(None, None)
        if handles.context:
            handles.source = lcms.cmsOpenProfileFromMemTHR(handles.context, data, len(data))
            handles.srgb = lcms.cmsCreate_sRGBProfileTHR(handles.context)
        if not handles.source or not handles.srgb:
            return "its colour profile left as stored (Little CMS cannot read it)"
        space = lcms.cmsGetColorSpace(handles.source)
        if space not in (_SIG_RGB, _SIG_GRAY):
            return "its colour profile left as stored (not an RGB or grey profile)"
        self._grey = space == _SIG_GRAY
        handles.transform = lcms.cmsCreateTransformTHR(handles.context, handles.source,
                                                       _TYPE_GRAY_8 if self._grey else _TYPE_BGR_8, handles.srgb,
                                                       _TYPE_BGR_8, _INTENT_RELATIVE_COLORIMETRIC, _FLAGS_NOCACHE)
        if not handles.transform:
            return "its colour profile left as stored (Little CMS cannot turn its colours into sRGB)"
        self.function = CONVERT_COLOURS(self._convert)
        self.colours = "srgb"
        return "colours turned into sRGB from its profile '%s'" % _description(lcms, handles.source)

    def _convert(self, _context: Any, bgr: int, count: int) -> None:
        handles = self._handles
        assert handles is not None
        if self._grey:
            green = ctypes.string_at(bgr, 3 * count)[1::3]
            handles.lcms.cmsDoTransform(handles.transform, green, bgr, count)
        else:
            handles.lcms.cmsDoTransform(handles.transform, bgr, bgr, count)
