"""TOLVAN for Python: JPEG files to 256-colour pictures and back, through
the TOLVAN module's JpegLoad and JpegSave, called by the host kit (a small
shared library beside this package) through ctypes. Standard library only;
numpy is welcome, not needed.

    import tolvan
    picture = tolvan.load("photo.jpg", (320, 240))   # fitted by n/8
    picture.size, picture.palette, picture.rows, numpy.asarray(picture)
    tolvan.save("copy.jpg", picture)
    data = tolvan.save_bytes(picture); tolvan.load_bytes(data)
    tolvan.save("made.jpg", tolvan.Picture.from_rgb(2, 1, b"\\xff\\0\\0\\0\\0\\xff"))
    thumb = tolvan.thumbnail("photo.jpg", (200, 200))   # 24-bit, upright, never enlarged, sRGB
    tolvan.thumbnail("photo.jpg", (128, 128), crop=True, quality="finest")

A thumbnail's embedded colour profile is applied with Little CMS
(liblcms2, loaded through ctypes when there), the thumbnail in sRGB.

A call that fails raises tolvan.Error, an OSError carrying the code, what
it means for that call and the library's messages (for a missing file,
a folder or a refused one also FileNotFoundError, IsADirectoryError or
PermissionError). A load on which the library warned raises
tolvan.StrictError unless strict=False. The module is found inside this
package, beside it, at the installed path, then in the kit's places
(module_places()); tolvan.use_module(path) makes the calls here use a
given one, and tolvan.Module(path) is a given module of its own.
"""

import threading
from typing import Any, Optional, Tuple

from ._errors import ColourError, Error, ModuleError, StrictError
from ._module import Module, Size, module_places
from ._names import PathName
from ._picture import Picture
from ._results import (BAD_SIGNATURE, COPY_FAILED, KIT_NO_MEMORY, LOAD_CANNOT_OPEN, LOAD_LIBRARY_FAILED,
                       NAME_TOO_LONG, NO_MEMORY, NO_MODULE, NO_TEMPORARY, NOT_REPLACED, OK, PROTECTED_LINK,
                       SAVE_CANNOT_CREATE, SAVE_LIBRARY_FAILED, SAVE_REJECTED, load_result_text, save_result_text)

__version__ = "1.0.0"
__all__ = ["load", "load_bytes", "save", "save_bytes", "thumbnail", "Picture", "Module", "Error", "StrictError",
           "ModuleError", "ColourError", "module_places", "default_module", "use_module", "load_result_text",
           "save_result_text", "OK", "LOAD_CANNOT_OPEN", "LOAD_LIBRARY_FAILED", "SAVE_LIBRARY_FAILED", "SAVE_CANNOT_CREATE",
           "SAVE_REJECTED", "BAD_SIGNATURE", "NO_MEMORY", "NAME_TOO_LONG", "NO_MODULE", "NOT_REPLACED",
           "PROTECTED_LINK", "COPY_FAILED", "KIT_NO_MEMORY", "NO_TEMPORARY"]

_default: Optional[Module] = None
_default_lock = threading.Lock()


def default_module() -> Module:
    """The module the calls here use, found on first use (in each process)."""
    global _default
    with _default_lock:
        if _default is None:
            _default = Module()
        return _default


def use_module(path: PathName) -> Module:
    """Makes the calls here use the module file at path from now on, and
    returns it (tolvan.Module)."""
    global _default
    module = Module(path)
    with _default_lock:
        _default = module
    return module


def load(source: Any, max_size: Size = None, *, strict: bool = True) -> Picture:
    """The JPEG file at source (a path: str, bytes or os.PathLike; or a
    binary file object) as a Picture: 256 colours, scaled by n/8 to the
    largest size that fits max_size (width, height; 0 or None on a side
    means no limit; None, decoded at 1:1). With strict (the default) a
    library warning (a file cut short, damaged data) raises StrictError,
    which holds the picture; strict=False gives the picture, the warnings
    in its messages."""
    return default_module().load(source, max_size, strict=strict)


def load_bytes(data: Any, max_size: Size = None, *, strict: bool = True) -> Picture:
    """JPEG data (bytes, bytearray, memoryview) as a Picture, as load does."""
    return default_module().load_bytes(data, max_size, strict=strict)


def save(target: Any, picture: Any) -> Tuple[str, ...]:
    """Writes picture (a Picture, or a BMP block's bytes) to target (a
    path, or a binary file object) as a baseline JPEG. A name whose
    extension names another image format (.png, .bmp, ...) is refused.
    Returns the library's messages of the call."""
    return default_module().save(target, picture)


def save_bytes(picture: Any) -> bytes:
    """The baseline JPEG of picture (a Picture, or a BMP block's bytes), as bytes."""
    return default_module().save_bytes(picture)


def thumbnail(path: PathName, size: Tuple[int, int] = (200, 200), upright: bool = True, *,
              enlarge: bool = False, crop: bool = False, quality: str = "default", colours: Optional[str] = None,
              strict: bool = True) -> Picture:
    """The thumbnail of the JPEG file at path, made by the host kit's
    tolvan_thumbnail as `tolvan thumb` makes it: a 24-bit Picture at the
    largest size with the picture's shape within size (width, height; 0 on
    a side means no limit), one side equal to the box's (crop=True: the
    box filled exactly, its centre cut out), area-averaged from a load at
    the smallest n/8 at least three times that size (quality="fast": once;
    "finest": four times, closest to the photo and slowest), and turned
    upright by the file's EXIF orientation unless upright is False. A
    picture smaller than the box keeps its own size unless enlarge=True
    (Pillow's habit; `tolvan thumb` enlarges unless --no-enlarge). An
    embedded colour profile is applied with Little CMS, as `tolvan thumb`
    does: colours None (the default) turns the thumbnail into sRGB where
    Little CMS can be loaded and else leaves the colours as stored,
    "srgb" raises ColourError where it cannot, "stored" never applies a
    profile; the Picture's colours and colour_note say what was done.
    Its messages are the load's; strict as for load."""
    return default_module().thumbnail(path, size, upright, enlarge=enlarge, crop=crop, quality=quality,
                                      colours=colours, strict=strict)
