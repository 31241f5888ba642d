"""Module: a loaded TOLVAN module and its calls, each made by the kit
(tolvan_load, tolvan_save, their memory forms and
tolvan_thumbnail_converted) with a host table of the call's own. Where the
module is looked for when no path is given is the package's own places,
then the kit's."""

import ctypes
import os
import sysconfig
from typing import Any, List, Optional, Tuple

from . import _results
from ._colour import SrgbConversion, little_cms
from ._errors import ColourError, ModuleError, StrictError, call_error
from ._kit import (PATH_MAX, PLACE_UNKNOWN, THUMB_CROP, THUMB_FAST, THUMB_FINEST, THUMB_IGNORE_ORIENTATION,
                   THUMB_NO_ENLARGE, WINDOWS, CallHost, HostVar, TolvanModule, TolvanThumbInfo, kit, reading,
                   take_block)
from ._names import PathName, check_save_name, file_name, is_path
from ._picture import UINT32_MAX, Picture

MODULE_FILE = "TOLVAN.dll" if WINDOWS else "TOLVAN.so"
# thumbnail's quality names: the kit's flags for how large the picture it
# averages is (`tolvan thumb --fast`, neither, `--finest`).
QUALITY_FLAGS = {"fast": THUMB_FAST, "default": 0, "finest": THUMB_FINEST}
COLOURS = (None, "srgb", "stored")
Size = Optional[Tuple[Optional[int], Optional[int]]]


def _package_folder() -> str:
    return os.path.dirname(os.path.abspath(__file__))


def _installed() -> List[str]:
    """Where the Debian packages put the module: the multiarch library
    folder's tolvan/, first in the prefix the package itself lies in
    (PREFIX/lib/python3/dist-packages/tolvan), so an unpacked package works
    wherever it is, then under /usr; none on Windows."""
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if WINDOWS or not multiarch:
        return []
    places = []
    packages = os.path.dirname(_package_folder())
    python = os.path.dirname(packages)
    if (os.path.basename(packages) in ("dist-packages", "site-packages")
            and os.path.basename(python).startswith("python3")):
        places.append(os.path.join(os.path.dirname(python), multiarch, "tolvan", MODULE_FILE))
    installed = os.path.join("/usr/lib", multiarch, "tolvan", MODULE_FILE)
    if installed not in places:
        places.append(installed)
    return places


def _package_places() -> List[str]:
    """The package's own places: inside it (the wheel's layout), beside it
    (the tarballs' and the zips'), then the installed module."""
    return [os.path.join(_package_folder(), MODULE_FILE),
            os.path.join(os.path.dirname(_package_folder()), MODULE_FILE)] + _installed()


def module_places() -> List[str]:
    """Where a Module made without a path looks, in order: inside the
    package, beside it, the installed module, then the kit's own places
    (beside the program, and last the platform loader's search by the bare
    name)."""
    places = _package_places()
    out = ctypes.create_string_buffer(PATH_MAX)
    index = 0
    while True:
        kind = kit.tolvan_module_place(index, out, PATH_MAX)
        if kind == 0:
            return places
        if kind != PLACE_UNKNOWN:
            places.append(os.fsdecode(out.value))
        index += 1


def _limit(value: Optional[int], side: str) -> int:
    """A limit as the module reads it: an unsigned 32-bit number, 0 for none."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= UINT32_MAX:
        raise ValueError("the %s limit must be a whole number from 0 (no limit) to %d, not %r"
                         % (side, UINT32_MAX, value))
    return value


def _limits(max_size: Size) -> Tuple[int, int]:
    if max_size is None:
        return 0, 0
    width, height = max_size
    return _limit(width, "width"), _limit(height, "height")


def _block_of(picture: Any) -> bytes:
    """The block a save takes: a Picture's, or a BMP block's bytes."""
    if isinstance(picture, Picture):
        return picture.bmp
    if isinstance(picture, (bytes, bytearray, memoryview)):
        block = bytes(picture)
        if len(block) > UINT32_MAX:
            raise ValueError("the picture is %d bytes; a host variable holds at most %d" % (len(block), UINT32_MAX))
        return block
    if hasattr(picture, "__array_interface__") or hasattr(picture, "__array__"):
        raise TypeError("save takes a Picture or a BMP block's bytes, not an array: "
                        "use tolvan.save(path, tolvan.Picture.from_array(array))")
    raise TypeError("save takes a Picture or a BMP block's bytes, not %s" % type(picture).__name__)


class Module:
    """A loaded TOLVAN module: the file at path when it is given (a name
    without a folder means the file in the current folder), else the first
    that loads of module_places(). Handles never travel to another
    process: each process opens its own."""

    def __init__(self, path: Optional[PathName] = None) -> None:
        self._record = TolvanModule()
        if path is not None:
            self.path: str = os.path.abspath(os.fsdecode(os.fspath(path)))
            if not kit.tolvan_module_open(self._record, file_name(self.path)):
                raise ModuleError(self._record.error.decode("utf-8", "backslashreplace"))
            return
        looked = []
        for place in _package_places():
            if not os.path.isfile(place):
                looked.append("%s: no such file" % place)
            elif kit.tolvan_module_open(self._record, file_name(place)):
                self.path = place
                return
            else:
                looked.append(self._record.error.decode("utf-8", "backslashreplace"))
        if kit.tolvan_module_find(self._record, None):
            self.path = os.fsdecode(self._record.path)
            return
        looked.append(self._record.error.decode("utf-8", "backslashreplace"))
        raise ModuleError("no TOLVAN module found; looked at:\n  " + "\n  ".join(looked))

    def __reduce__(self) -> Any:
        raise TypeError("a tolvan.Module does not travel to another process: each process opens its own "
                        "(tolvan.Module(path), or the module-level calls)")

    def _loaded(self, call: str, path: Any, name: Optional[bytes], code: int, picture: HostVar, host: CallHost,
                strict: bool, colours: Tuple[Optional[str], str] = (None, "")) -> Picture:
        messages = host.messages()
        if code != _results.OK:
            raise call_error(call, path, name, code, _results.load_result_text(code), messages)
        made = Picture(take_block(picture), messages, *colours)
        if strict and messages:
            raise StrictError(call, path, messages, made)
        return made

    def load(self, source: Any, max_size: Size = None, *, strict: bool = True) -> Picture:
        """JpegLoad: the JPEG file at source (a path: str, bytes or
        os.PathLike; or a binary file object, read whole) as a Picture of
        256 colours, scaled by n/8 to the largest size that fits max_size
        (width, height; 0 or None on a side means no limit; None, 1:1).
        The picture's messages are the library's warnings; with strict
        (the default) a warning raises StrictError instead."""
        if not is_path(source):
            if hasattr(source, "read"):
                return self._load_data(source.read(), max_size, strict, "a file object's")
            raise TypeError("load takes a path (str, bytes, os.PathLike) or a binary file object, not %s%s"
                            % (type(source).__name__, "; JPEG data goes to load_bytes"
                               if isinstance(source, (bytearray, memoryview)) else ""))
        name = file_name(source)
        max_width, max_height = _limits(max_size)
        picture, host = HostVar(None, 0), CallHost()
        code = kit.tolvan_load(self._record, host.table, name, picture, max_width, max_height)
        return self._loaded("JpegLoad", source, name, code, picture, host, strict)

    def load_bytes(self, data: Any, max_size: Size = None, *, strict: bool = True) -> Picture:
        """JpegLoad of JPEG data held in memory (bytes, bytearray,
        memoryview), through the kit's private temporary file; otherwise
        as load."""
        return self._load_data(data, max_size, strict, "JPEG data")

    def _load_data(self, data: Any, max_size: Size, strict: bool, what: str) -> Picture:
        if isinstance(data, str):
            raise TypeError("%s came as text: open the file in binary mode ('rb')" % what)
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("load_bytes takes bytes, bytearray or memoryview, not %s" % type(data).__name__)
        data = bytes(data)
        max_width, max_height = _limits(max_size)
        picture, host = HostVar(None, 0), CallHost()
        code = kit.tolvan_load_memory(self._record, host.table, data, len(data), picture, max_width, max_height)
        return self._loaded("JpegLoad", None, None, code, picture, host, strict)

    def save(self, target: Any, picture: Any) -> Tuple[str, ...]:
        """JpegSave: picture (a Picture, or the bytes of a BMP block)
        written as a baseline JPEG to target: a path (str, bytes,
        os.PathLike) whose extension, if any, names no other image format,
        or a binary file object. Returns the call's messages. For a numpy
        array, Picture.from_array(array) makes the picture."""
        block = _block_of(picture)
        if not is_path(target):
            if hasattr(target, "write"):
                target.write(self.save_bytes(block))
                return ()
            raise TypeError("save writes to a path (str, bytes, os.PathLike) or a binary file object, not %s"
                            % type(target).__name__)
        check_save_name(target)
        name = file_name(target)
        var, host = reading(block), CallHost()
        code = kit.tolvan_save(self._record, host.table, name, var)
        messages = host.messages()
        if code != _results.OK:
            raise call_error("JpegSave", target, name, code, _results.save_result_text(code), messages)
        return messages

    def save_bytes(self, picture: Any) -> bytes:
        """JpegSave into memory: the baseline JPEG of picture (a Picture,
        or the bytes of a BMP block), through the kit's private temporary
        file."""
        block = _block_of(picture)
        var, jpeg, host = reading(block), HostVar(None, 0), CallHost()
        code = kit.tolvan_save_memory(self._record, host.table, var, jpeg)
        messages = host.messages()
        if code != _results.OK:
            raise call_error("JpegSave", None, None, code, _results.save_result_text(code), messages)
        return take_block(jpeg)

    def thumbnail(self, path: PathName, size: Tuple[int, int] = (200, 200), upright: bool = True, *,
                  enlarge: bool = False, crop: bool = False, quality: str = "default",
                  colours: Optional[str] = None, strict: bool = True) -> Picture:
        """The thumbnail of the JPEG file at path, made by the kit's
        tolvan_thumbnail (as `tolvan thumb` makes it): a 24-bit Picture at
        the largest size with the picture's shape within size (width,
        height; 0 on a side means no limit), one side equal to the box's,
        turned upright by the file's EXIF orientation unless upright is
        False. crop=True fills the box exactly, cutting the centre out. A
        picture smaller than the box keeps its own size unless enlarge is
        True (`tolvan thumb`'s default; --no-enlarge is this one's).
        quality "fast", "default" or "finest" is --fast, neither, --finest.
        An embedded colour profile is applied with Little CMS, turning the
        thumbnail into sRGB; where Little CMS cannot be loaded the default
        (colours=None) leaves the colours as stored and colours="srgb"
        raises tolvan.ColourError; colours="stored" never applies one.
        Picture.colours and colour_note say what was done. Its messages
        are the load's; strict as for load."""
        name = file_name(path)
        box_width, box_height = _limit(size[0], "width"), _limit(size[1], "height")
        if quality not in QUALITY_FLAGS:
            raise ValueError("quality is 'fast', 'default' or 'finest', not %r (the JPEG quality is the "
                             "library's default, 75, which nothing changes)" % (quality,))
        if colours not in COLOURS:
            raise ValueError("colours is 'srgb', 'stored' or None (sRGB where Little CMS can be loaded), "
                             "not %r" % (colours,))
        if colours == "srgb" and little_cms()[0] is None:
            raise ColourError(little_cms()[1] + ": colours='srgb' cannot be given (install liblcms2-2, or "
                              "pass colours='stored' or None to leave a profile's colours as stored)")
        flags = ((0 if upright else THUMB_IGNORE_ORIENTATION) | (0 if enlarge else THUMB_NO_ENLARGE)
                 | (THUMB_CROP if crop else 0) | QUALITY_FLAGS[quality])
        thumb, host, info = HostVar(None, 0), CallHost(), TolvanThumbInfo()
        with SrgbConversion(name, colours != "stored") as conversion:
            code = kit.tolvan_thumbnail_converted(self._record, host.table, name, thumb, box_width, box_height, flags,
                                                  conversion.function, None, info)
        applied = (conversion.colours, conversion.note) if code == _results.OK else (None, "")
        call = "thumbnail" if code == _results.KIT_NO_MEMORY else "JpegLoad"
        return self._loaded(call, path, name, code, thumb, host, strict, applied)
