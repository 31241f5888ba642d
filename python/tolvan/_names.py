"""File names as the module takes them, and the names save refuses."""

import os
import sys
from typing import Any, Union

WINDOWS = sys.platform == "win32"
PathName = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# Extensions that name another image format: a JPEG written under one of
# them would be misread by whatever opens it by its name.
OTHER_FORMATS = {
    ".png": "PNG", ".apng": "PNG", ".gif": "GIF", ".bmp": "BMP", ".dib": "BMP", ".tif": "TIFF", ".tiff": "TIFF",
    ".webp": "WebP", ".heic": "HEIF", ".heif": "HEIF", ".avif": "AVIF", ".jxl": "JPEG XL", ".jp2": "JPEG 2000",
    ".j2k": "JPEG 2000", ".jpx": "JPEG 2000", ".ppm": "PPM", ".pgm": "PGM", ".pbm": "PBM", ".pnm": "PNM",
    ".ico": "ICO", ".tga": "TGA", ".psd": "PSD", ".exr": "OpenEXR", ".svg": "SVG", ".pcx": "PCX",
    ".xbm": "XBM", ".xpm": "XPM", ".qoi": "QOI", ".dds": "DDS",
}


def is_path(value: Any) -> bool:
    """Whether value names a file as Python's open takes one."""
    return isinstance(value, (str, bytes, os.PathLike))


def file_name(path: PathName) -> bytes:
    """A file name as the module takes it: bytes in the platform's narrow
    encoding (the system code page on Windows), refused when the module
    would open another file than the one named."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        name = path
    else:
        name = path.encode("mbcs") if WINDOWS else os.fsencode(path)
    if b"\0" in name:
        raise ValueError("the file name holds a NUL byte: the module would open the file named before it "
                         "(JPEG data goes to load_bytes)")
    return name


def check_save_name(path: PathName) -> None:
    """Refuses a name whose extension names another image format."""
    extension = os.path.splitext(os.fsdecode(os.fspath(path)))[1].lower()
    if extension in OTHER_FORMATS:
        raise ValueError("%s names a %s file, but save writes JPEG: give the name a .jpg extension "
                         "(Picture.save_bmp writes a BMP)" % (os.fsdecode(os.fspath(path)), OTHER_FORMATS[extension]))
