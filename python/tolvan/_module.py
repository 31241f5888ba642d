"""Finding the TOLVAN module, loading it with ctypes, and the tagged call.

Each call lends the module a host table of its own: allocate hands out
blocks of Python-owned memory, release gives them back, and print gathers
the call's messages, so calls made at once from several threads never see
each other's. ctypes lets go of the interpreter lock while the module
runs.

On 32-bit Windows the entry points and the host's services are __stdcall
(WINFUNCTYPE); everywhere else the C convention. The Windows paths are
written to the interface but untested: no Windows Python runs here.
"""

import ctypes
import os
import sys
import sysconfig

from . import _results
from ._bmp import UINT32_MAX

WINDOWS = sys.platform == "win32"
MODULE_FILE = "TOLVAN.dll" if WINDOWS else "TOLVAN.so"
_FUNCTYPE = ctypes.WINFUNCTYPE if WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CFUNCTYPE

ARG_TAG_STRING_REF = 0x81
ARG_TAG_UINT_REF = 0x84


class HostVar(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("length", ctypes.c_uint32)]


_ALLOCATE = _FUNCTYPE(ctypes.c_void_p, ctypes.c_uint32)
_RELEASE = _FUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32)
_PRINT = _FUNCTYPE(None, ctypes.c_char_p)


class HostServices(ctypes.Structure):
    _fields_ = [("reserved1", ctypes.c_void_p), ("reserved2", ctypes.c_void_p),
                ("allocate", _ALLOCATE), ("release", _RELEASE), ("print", _PRINT)]


# Every value word holds an address: a machine word.
_WORD = ctypes.c_void_p
_LOAD = _FUNCTYPE(ctypes.c_uint8, ctypes.c_int32, ctypes.POINTER(HostServices),
                  ctypes.c_uint32, _WORD, ctypes.c_uint32, _WORD,
                  ctypes.c_uint32, _WORD, ctypes.c_uint32, _WORD)
_SAVE = _FUNCTYPE(ctypes.c_uint8, ctypes.c_int32, ctypes.POINTER(HostServices),
                  ctypes.c_uint32, _WORD, ctypes.c_uint32, _WORD)


class ModuleError(OSError):
    """The module could not be found or loaded; the text says where it was
    looked for and why each place failed."""

    __module__ = "tolvan"


class Error(Exception):
    """A call that did not succeed.

    call is "JpegLoad" or "JpegSave", path the file named, code the result
    code, text what the code means for that call, messages the library's
    messages the call printed (a tuple of strings, often empty). A
    thumbnail's failure is its load's, or call "thumbnail" with the kit's
    code 248 when memory for the resampling ran out.
    """

    __module__ = "tolvan"

    def __init__(self, call, path, code, text, messages=()):
        self.call = call
        self.path = path
        self.code = code
        self.text = text
        self.messages = tuple(messages)
        shown = "%s %s: %d, %s" % (call, os.fsdecode(path), code, text)
        if self.messages:
            shown += " (" + "; ".join(self.messages) + ")"
        super().__init__(shown)


def _package_folder():
    return os.path.dirname(os.path.abspath(__file__))


def _beside():
    """The module beside the Python package: in the folder that holds it
    (the tarball's and the zips' layout)."""
    return os.path.join(os.path.dirname(_package_folder()), MODULE_FILE)


def _installed():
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


def module_places():
    """Where a Module made without a path looks, in order: beside the
    Python package, the installed module, and last the platform loader's
    own search by the bare name."""
    return [_beside()] + _installed() + [MODULE_FILE]


class _CallHost:
    """One call's host table and what the call left in it."""

    def __init__(self):
        self.blocks = {}
        self.messages = []
        self._pieces = []
        self.table = HostServices(None, None, _ALLOCATE(self._allocate),
                                  _RELEASE(self._release), _PRINT(self._print))

    def _allocate(self, size):
        try:
            block = ctypes.create_string_buffer(max(size, 1))
        except MemoryError:
            return None  # the module answers a null block with 80
        address = ctypes.addressof(block)
        self.blocks[address] = block
        return address

    def _release(self, address, size):
        self.blocks.pop(address, None)

    def _print(self, text):
        # Each message comes as its text, then a separate "\r\n".
        if text == b"\r\n":
            self._end_message()
        elif text is not None:
            self._pieces.append(text)

    def _end_message(self):
        if self._pieces:
            self.messages.append(b"".join(self._pieces).decode("utf-8", "backslashreplace"))
            self._pieces = []

    def finished(self):
        self._end_message()
        return tuple(self.messages)


def file_name(path):
    """A file name as the module takes it: bytes in the platform's narrow
    encoding (the system code page on Windows), refused when the module
    would open another file than the one named."""
    if isinstance(path, (bytes, bytearray)):
        name = bytes(path)
    else:
        path = os.fspath(path)
        name = path.encode("mbcs") if WINDOWS else os.fsencode(path)
    if b"\0" in name:
        raise ValueError("the file name holds a NUL byte: the module would open the file named before it")
    return name


def _word(obj):
    return ctypes.c_void_p(ctypes.addressof(obj))


def _limit(value, side):
    """A limit as the module reads it: an unsigned 32-bit number, 0 for none."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= UINT32_MAX:
        raise ValueError("the %s limit must be a whole number from 0 (no limit) to %d, not %r"
                         % (side, UINT32_MAX, value))
    return value


def _name_var(call, path, name, text):
    """The name's buffer and host variable, or Error when the module would
    keep only part of the name (the kit's rule)."""
    if len(name) > _results.NAME_MAX:
        raise Error(call, path, _results.NAME_TOO_LONG, text(_results.NAME_TOO_LONG))
    buffer = ctypes.create_string_buffer(name, len(name))
    return buffer, HostVar(ctypes.addressof(buffer), len(name))


class Module:
    """A loaded TOLVAN module: the file at path when it is given (a name
    without a folder means the file in the current folder), else the first
    that loads of module_places()."""

    def __init__(self, path=None):
        if path is not None:
            path = os.path.abspath(os.fspath(path))
            self._library = self._open(path)
            self.path = path
            return
        looked = []
        for place in module_places():
            if place != MODULE_FILE and not os.path.isfile(place):
                looked.append("%s: no such file" % place)
                continue
            try:
                self._library = self._open(place)
            except ModuleError as error:
                looked.append(str(error))
                continue
            self.path = place
            return
        raise ModuleError("no TOLVAN module found; looked at:\n  " + "\n  ".join(looked))

    def _open(self, path):
        try:
            library = ctypes.CDLL(path)
            self._load = _LOAD(("JpegLoad", library))
            self._save = _SAVE(("JpegSave", library))
        except (OSError, AttributeError) as error:
            raise ModuleError("%s: %s" % (path, error)) from None
        return library

    def load(self, path, max_size=None):
        """JpegLoad: the picture block of the JPEG file at path, fitted to
        max_size (width, height; 0 or None on a side means no limit), and
        the call's messages."""
        from ._picture import Picture
        name = file_name(path)
        if max_size is None:
            max_size = (0, 0)
        max_width, max_height = max_size
        limits = (ctypes.c_uint32(_limit(max_width, "width")), ctypes.c_uint32(_limit(max_height, "height")))
        name_buffer, name_var = _name_var("JpegLoad", path, name, _results.load_result_text)
        picture = HostVar(None, 0)
        host = _CallHost()
        code = self._load(4, ctypes.byref(host.table), ARG_TAG_STRING_REF, _word(name_var),
                          ARG_TAG_STRING_REF, _word(picture), ARG_TAG_UINT_REF, _word(limits[0]),
                          ARG_TAG_UINT_REF, _word(limits[1]))
        messages = host.finished()
        if code != _results.OK:
            raise Error("JpegLoad", path, code, _results.load_result_text(code), messages)
        block = ctypes.string_at(picture.data, picture.length)
        host.blocks.clear()
        return Picture(block, messages)

    def save(self, path, picture):
        """JpegSave: the picture (a Picture, or a bytes-like BMP block)
        written to path as a baseline JPEG. Returns the call's messages.
        Anything else is a TypeError: bytes() would make an int n into n
        zero bytes."""
        from ._picture import Picture
        name = file_name(path)
        if isinstance(picture, Picture):
            block = picture.bmp
        else:
            try:
                view = memoryview(picture)
            except TypeError:
                raise TypeError("a picture to save is a tolvan.Picture or a bytes-like BMP block, not %s"
                                % type(picture).__name__) from None
            block = picture if isinstance(picture, bytes) else view.tobytes()
        if len(block) > UINT32_MAX:
            raise ValueError("the picture is %d bytes; a host variable holds at most %d" % (len(block), UINT32_MAX))
        name_buffer, name_var = _name_var("JpegSave", path, name, _results.save_result_text)
        block_buffer = ctypes.c_char_p(block)  # only read by the module: no copy
        picture_var = HostVar(ctypes.cast(block_buffer, ctypes.c_void_p), len(block))
        host = _CallHost()
        code = self._save(2, ctypes.byref(host.table), ARG_TAG_STRING_REF, _word(name_var),
                          ARG_TAG_STRING_REF, _word(picture_var))
        messages = host.finished()
        if code != _results.OK:
            raise Error("JpegSave", path, code, _results.save_result_text(code), messages)
        return messages

    def thumbnail(self, path, size=(200, 200), upright=True):
        """The exact-fit thumbnail of the JPEG file at path, as the kit's
        tolvan_thumbnail makes it: a 24-bit Picture fitting size (width,
        height; 0 on a side means no limit) with one side equal to it,
        turned upright by the EXIF orientation unless upright is False."""
        from ._thumbnail import thumbnail
        return thumbnail(self, path, size, upright)
