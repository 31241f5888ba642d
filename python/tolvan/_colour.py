"""A thumbnail's colours as a colour-managed viewer shows the photo: the
JPEG's embedded ICC profile, read by the kit (tolvan_jpeg_icc_read), is
applied with Little CMS (liblcms2, loaded through ctypes when first
needed), turning the 24-bit picture's pixels into sRGB in place. The
choices are `tolvan thumb`'s, so both give the same bytes: relative
colorimetric without black point compensation, no 1-pixel cache, blue,
green, red pixels in and out (a grey profile reads the green channel),
one Little CMS context per call. Where Little CMS cannot be loaded the
colours stay as stored, and the picture says so."""

import ctypes
import ctypes.util
import threading
from typing import Any, Optional, Tuple

from ._kit import HEAP_ALLOCATE, HostVar, kit, take_block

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


def to_srgb(name: bytes, picture: HostVar, apply: bool) -> Tuple[Optional[str], str]:
    """Turns the 24-bit picture, made from the JPEG file name, into sRGB
    from the file's embedded profile, in place, unless apply is False.
    Returns (colours, note): colours None when the file has no profile,
    "srgb" when it was applied, "stored" when it was not; note says what
    was done, in `tolvan thumb`'s words ("" when no profile)."""
    profile = HostVar(None, 0)
    found = kit.tolvan_jpeg_icc_read(name, HEAP_ALLOCATE, profile)
    if found == 0:
        return None, ""
    if found < 0:
        return "stored", "its colour profile left as stored (no memory to read it)"
    data = take_block(profile)
    if not apply:
        return "stored", "its colour profile left as stored (colours='stored')"
    lcms, why = little_cms()
    if lcms is None:
        return "stored", "its colour profile left as stored (%s)" % why
    handles = _Handles(lcms)
    try:
        return _apply(handles, data, picture)
    finally:
        handles.close()


def _apply(handles: _Handles, data: bytes, picture: HostVar) -> Tuple[str, str]:
    lcms = handles.lcms
    handles.context = lcms.cmsCreateContext(None, None)
    if handles.context:
        handles.source = lcms.cmsOpenProfileFromMemTHR(handles.context, data, len(data))
        handles.srgb = lcms.cmsCreate_sRGBProfileTHR(handles.context)
    if not handles.source or not handles.srgb:
        return "stored", "its colour profile left as stored (Little CMS cannot read it)"
    space = lcms.cmsGetColorSpace(handles.source)
    if space not in (_SIG_RGB, _SIG_GRAY):
        return "stored", "its colour profile left as stored (not an RGB or grey profile)"
    grey = space == _SIG_GRAY
    handles.transform = lcms.cmsCreateTransformTHR(handles.context, handles.source,
                                                   _TYPE_GRAY_8 if grey else _TYPE_BGR_8, handles.srgb,
                                                   _TYPE_BGR_8, _INTENT_RELATIVE_COLORIMETRIC, _FLAGS_NOCACHE)
    if not handles.transform:
        return "stored", "its colour profile left as stored (Little CMS cannot turn its colours into sRGB)"
    width, height = kit.tolvan_picture_width(picture), kit.tolvan_picture_height(picture)
    for y in range(height):
        pixels = kit.tolvan_picture_row(picture, y)
        if grey:
            green = ctypes.string_at(pixels, 3 * width)[1::3]
            lcms.cmsDoTransform(handles.transform, green, pixels, width)
        else:
            lcms.cmsDoTransform(handles.transform, pixels, pixels, width)
    return "srgb", "colours turned into sRGB from its profile '%s'" % _description(lcms, handles.source)
