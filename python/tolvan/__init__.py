"""TOLVAN for Python: JPEG files to 256-colour pictures and back, through
the TOLVAN module's JpegLoad and JpegSave (standard library only, ctypes).

    import tolvan
    picture = tolvan.load("photo.jpg", (320, 240))   # fitted by n/8
    picture.width, picture.height, picture.palette, picture.rows
    tolvan.save("copy.jpg", picture)
    tolvan.save("made.jpg", tolvan.Picture.from_rgb(2, 1, b"\\xff\\0\\0\\0\\0\\xff"))
    thumb = tolvan.thumbnail("photo.jpg", (200, 200))   # 24-bit, one side 200, upright

A call that fails raises tolvan.Error, carrying the code, what it means
for that call and the library's messages. The module is found beside this
package, then at the installed path, then by the loader's search
(module_places()); tolvan.use_module(path) makes them use a given one, and
tolvan.Module(path) is a given module of its own.
"""

import threading

from ._module import Error, Module, ModuleError, module_places
from ._picture import Picture
from ._results import (BAD_SIGNATURE, KIT_NO_MEMORY, LOAD_CANNOT_OPEN, LOAD_LIBRARY_FAILED, NAME_TOO_LONG,
                       NO_MEMORY, OK, SAVE_CANNOT_CREATE, SAVE_LIBRARY_FAILED, SAVE_REJECTED, load_result_text,
                       save_result_text)

__version__ = "1.0.0"
__all__ = ["load", "save", "thumbnail", "Picture", "Module", "Error", "ModuleError", "module_places",
           "default_module", "use_module", "load_result_text", "save_result_text", "OK", "LOAD_CANNOT_OPEN", "LOAD_LIBRARY_FAILED",
           "SAVE_LIBRARY_FAILED", "SAVE_CANNOT_CREATE", "SAVE_REJECTED", "BAD_SIGNATURE", "NO_MEMORY",
           "NAME_TOO_LONG", "KIT_NO_MEMORY"]

_default = None
_default_lock = threading.Lock()


def default_module():
    """The module load and save use, found on first use."""
    global _default
    with _default_lock:
        if _default is None:
            _default = Module()
        return _default


def use_module(path):
    """Makes load and save use the module file at path from now on, and
    returns it (tolvan.Module)."""
    global _default
    module = Module(path)
    with _default_lock:
        _default = module
    return module


def load(path, max_size=None):
    """The JPEG file at path as a Picture: 256 colours, scaled by n/8 to
    the largest size that fits max_size (width, height; 0 or None on a
    side means no limit; None, decoded at 1:1)."""
    return default_module().load(path, max_size)


def save(path, picture):
    """Writes picture (a Picture, or a bytes-like BMP block; anything else
    is a TypeError) to path as a baseline JPEG. Returns the library's
    messages of the call."""
    return default_module().save(path, picture)


def thumbnail(path, size=(200, 200), upright=True):
    """The exact-fit thumbnail of the JPEG file at path, as the host kit's
    tolvan_thumbnail (and `tolvan thumb`) makes it: a 24-bit Picture that
    fits size (width, height; 0 on a side means no limit) keeping its
    shape, one side equal to the box's (enlarged when smaller), area-
    averaged from JpegLoad's 256-colour picture at the smallest n/8 still
    at least that size, and turned upright by the file's EXIF orientation
    unless upright is False. Its messages are the load's."""
    return default_module().thumbnail(path, size, upright)
