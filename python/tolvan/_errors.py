"""The exceptions: tolvan.Error, an OSError carrying the call's code, what
the code means and the library's messages; for a file that is missing, a
folder or refused, also the FileNotFoundError, IsADirectoryError or
PermissionError Python's own open raises, with its errno."""

import errno as _errno
import os
from typing import Any, Optional, Sequence, Tuple, Type


class ModuleError(OSError):
    """The module could not be found or loaded; the text says where it was
    looked for and why each place failed."""

    __module__ = "tolvan"


class Error(OSError):
    """A call that did not succeed.

    call is "JpegLoad" or "JpegSave" (or "thumbnail" when the kit's own
    work failed), path the file named (None for bytes and file objects),
    code the result code, text what the code means for that call, messages
    the library's messages the call printed (a tuple of strings, often
    empty). errno and strerror are set when the file was missing, a folder
    or refused; the error is then also a FileNotFoundError,
    IsADirectoryError or PermissionError.
    """

    __module__ = "tolvan"

    def __init__(self, call: str, path: Any, code: int, text: str, messages: Sequence[str] = (),
                 errno: Optional[int] = None) -> None:
        if errno is not None:
            super().__init__(errno, os.strerror(errno), path)
        else:
            super().__init__(text)
            self.filename = path
        self.call = call
        self.path = path
        self.code = code
        self.text = text
        self.messages: Tuple[str, ...] = tuple(messages)
        self._errno = errno

    def __str__(self) -> str:
        named = "" if self.path is None else " " + os.fsdecode(self.path)
        shown = "%s%s: %d, %s" % (self.call, named, self.code, self.text)
        if self._errno is not None:
            shown += " [Errno %d] %s" % (self._errno, os.strerror(self._errno))
        if self.messages:
            shown += " (" + "; ".join(self.messages) + ")"
        return shown

    def __reduce__(self) -> Any:
        # Pickled by what made it, so an error crosses to another process.
        return (_remade, (self.call, self.path, self.code, self.text, self.messages, self._errno))


class StrictError(Error):
    """A call that succeeded while the JPEG library printed a warning (a
    file cut short or damaged), raised under strict=True. picture holds
    what the call gave, messages the warnings; code is 0."""

    __module__ = "tolvan"

    def __init__(self, call: str, path: Any, messages: Sequence[str], picture: Any = None) -> None:
        super().__init__(call, path, 0, "the call succeeded, but the JPEG library printed a warning (strict)",
                         messages)
        self.picture = picture

    def __reduce__(self) -> Any:
        return (type(self), (self.call, self.path, self.messages, self.picture))


# Shown as tolvan.Error in tracebacks; pickled through _remade.
class _NotFound(Error, FileNotFoundError):
    __module__ = "tolvan"
    __qualname__ = "Error"


class _IsFolder(Error, IsADirectoryError):
    __module__ = "tolvan"
    __qualname__ = "Error"


class _Refused(Error, PermissionError):
    __module__ = "tolvan"
    __qualname__ = "Error"


_BY_ERRNO = {_errno.ENOENT: _NotFound, _errno.ENOTDIR: _NotFound, _errno.EISDIR: _IsFolder,
             _errno.EACCES: _Refused, _errno.EPERM: _Refused}


def _remade(call: str, path: Any, code: int, text: str, messages: Sequence[str], errno: Optional[int]) -> Error:
    kind: Type[Error] = _BY_ERRNO.get(errno, Error) if errno is not None else Error
    return kind(call, path, code, text, messages, errno)


def _why_not_read(name: bytes) -> Optional[int]:
    if os.path.isdir(name):
        return _errno.EISDIR
    try:
        os.close(os.open(name, os.O_RDONLY))
    except OSError as error:
        return error.errno
    return None


def _why_not_created(name: bytes) -> Optional[int]:
    if os.path.isdir(name):
        return _errno.EISDIR
    if os.path.lexists(name):
        try:
            os.close(os.open(name, os.O_WRONLY))  # neither creates nor truncates
        except OSError as error:
            return error.errno
        return None
    folder = os.path.dirname(name) or b"."
    if not os.path.isdir(folder):
        return _errno.ENOENT if not os.path.exists(folder) else _errno.ENOTDIR
    if not os.access(folder, os.W_OK | os.X_OK):
        return _errno.EACCES
    return None


def call_error(call: str, path: Any, name: Optional[bytes], code: int, text: str,
               messages: Sequence[str]) -> Error:
    """The error of a failed call on the file name: with the errno of a
    file that was missing, a folder or refused, as Python's open gives it."""
    number = None
    if name is not None and call != "thumbnail":
        if call == "JpegSave":
            number = _why_not_created(name) if code == 6 else None
        elif code == 5 or os.path.isdir(name):
            number = _why_not_read(name)
    return _remade(call, path, code, text, messages, number)
