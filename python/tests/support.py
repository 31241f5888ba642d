"""What the Python suites share: the built module, the reference tools and
the host kit built as a shared library, all named by the build (CTest sets
the environment), and a scratch folder per test."""

import ctypes
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import tolvan

MODULE = os.environ["TOLVAN_TEST_MODULE"]          # the built TOLVAN.so
TOOL = os.environ["TOLVAN_TEST_TOOL"]              # the reference host, tolvan
KIT = os.environ["TOLVAN_TEST_KIT"]                # the host kit as a shared library
DJPEG = os.environ["LIBJPEG_DJPEG"]
CJPEG = os.environ["LIBJPEG_CJPEG"]
SAMPLES = os.environ["LIBJPEG_SAMPLES"]
SOURCE = os.environ["TOLVAN_SOURCE_DIR"]
SCRATCH = os.environ["TOLVAN_TEST_SCRATCH"]

SAMPLE = os.path.join(SAMPLES, "testimg.jpg")
PROGRESSIVE_SAMPLE = os.path.join(SAMPLES, "testimgp.jpg")


def module():
    return tolvan.Module(MODULE)


def run(*command):
    """Runs a reference program; its standard output, or the test fails
    with its standard error."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (command[0], done.returncode, done.stderr.decode()))
    return done.stdout


def header_defines(header, prefix):
    """The numeric #defines NAME value[u] of a header under include/, by
    name without the prefix."""
    with open(os.path.join(SOURCE, "include", header)) as file:
        text = file.read()
    return {name: int(value) for name, value in
            re.findall(r"^#define %s(\w+) (\d+)u?\b" % prefix, text, re.MULTILINE)}


class ScratchTest(unittest.TestCase):
    """A test with a fresh folder of its own, removed afterwards."""

    def setUp(self):
        os.makedirs(SCRATCH, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="python-", dir=SCRATCH)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()


class JpegFrame(ctypes.Structure):
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("components", ctypes.c_uint32),
                ("precision", ctypes.c_uint32), ("marker", ctypes.c_uint32), ("progressive", ctypes.c_int),
                ("block_size", ctypes.c_uint32)]


class ThumbInfo(ctypes.Structure):
    _fields_ = [("frame", JpegFrame), ("orientation", ctypes.c_uint), ("loaded_width", ctypes.c_uint32),
                ("loaded_height", ctypes.c_uint32), ("scale_num", ctypes.c_uint32), ("scale_denom", ctypes.c_uint32),
                ("width", ctypes.c_uint32), ("height", ctypes.c_uint32)]


THUMB_IGNORE_ORIENTATION = 1


class Kit:
    """The host kit's own code, called through ctypes, to hold the Python
    module's texts, layout, builders and thumbnails to it."""

    def __init__(self):
        self.library = ctypes.CDLL(KIT)
        for name in ("tolvan_load_result_text", "tolvan_save_result_text"):
            getattr(self.library, name).restype = ctypes.c_char_p
            getattr(self.library, name).argtypes = [ctypes.c_uint8]
        self.library.tolvan_picture_width.restype = ctypes.c_uint32
        self.library.tolvan_picture_height.restype = ctypes.c_uint32
        self.library.tolvan_picture_row.restype = ctypes.c_void_p
        self.library.tolvan_picture_palette.restype = ctypes.c_void_p
        self.allocate = ctypes.cast(self.library.tolvan_heap_allocate, ctypes.c_void_p)
        self.library.tolvan_heap_host.restype = ctypes.c_void_p
        self.library.tolvan_thumbnail.restype = ctypes.c_uint8
        self.library.tolvan_thumbnail.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p,
                                                  ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint,
                                                  ctypes.POINTER(ThumbInfo)]
        self._module = None

    def load_text(self, code):
        return self.library.tolvan_load_result_text(code).decode()

    def save_text(self, code):
        return self.library.tolvan_save_result_text(code).decode()

    def _built(self, picture):
        try:
            return ctypes.string_at(picture.data, picture.length)
        finally:
            self.library.tolvan_heap_release(ctypes.c_void_p(picture.data), ctypes.c_uint32(picture.length))

    def build_rgb(self, width, height, rgb):
        picture = tolvan._module.HostVar(None, 0)
        if not self.library.tolvan_picture_build_rgb(ctypes.byref(picture), self.allocate, ctypes.c_uint32(width),
                                                     ctypes.c_uint32(height), ctypes.c_char_p(rgb),
                                                     ctypes.c_size_t(0)):
            raise AssertionError("the kit built no %dx%d picture" % (width, height))
        return self._built(picture)

    def build_indexed(self, width, height, palette, indexes):
        picture = tolvan._module.HostVar(None, 0)
        flat = bytes(value for entry in palette for value in entry)
        if not self.library.tolvan_picture_build_indexed(
                ctypes.byref(picture), self.allocate, ctypes.c_uint32(width), ctypes.c_uint32(height),
                ctypes.c_char_p(flat), ctypes.c_uint32(len(palette)), ctypes.c_char_p(indexes), ctypes.c_size_t(0)):
            raise AssertionError("the kit built no %dx%d picture" % (width, height))
        return self._built(picture)

    def rows_and_palette(self, block):
        """The rows (width bytes each, from the top) and the 1024 palette
        bytes the kit's readers find in an 8-bit block."""
        buffer = ctypes.create_string_buffer(block, len(block))
        picture = tolvan._module.HostVar(ctypes.addressof(buffer), len(block))
        width = self.library.tolvan_picture_width(ctypes.byref(picture))
        height = self.library.tolvan_picture_height(ctypes.byref(picture))
        rows = [ctypes.string_at(self.library.tolvan_picture_row(ctypes.byref(picture), ctypes.c_uint32(r)), width)
                for r in range(height)]
        palette = ctypes.string_at(self.library.tolvan_picture_palette(ctypes.byref(picture)), 1024)
        return rows, palette

    def fit_within(self, width, height, box_width, box_height):
        fit_width, fit_height = ctypes.c_uint32(), ctypes.c_uint32()
        self.library.tolvan_fit_within(ctypes.c_uint32(width), ctypes.c_uint32(height), ctypes.c_uint32(box_width),
                                       ctypes.c_uint32(box_height), ctypes.byref(fit_width), ctypes.byref(fit_height))
        return fit_width.value, fit_height.value

    def thumbnail(self, path, box_width, box_height, flags=0):
        """tolvan_thumbnail with the built module: (code, the picture's
        bytes or None, what it found and did)."""
        if self._module is None:
            # A TolvanModule record: three pointers, then its path and error texts.
            self._module = ctypes.create_string_buffer(8192)
            if not self.library.tolvan_module_open(self._module, os.fsencode(MODULE)):
                raise AssertionError("the kit could not open %s" % MODULE)
        picture = tolvan._module.HostVar(None, 0)
        info = ThumbInfo()
        code = self.library.tolvan_thumbnail(self._module, self.library.tolvan_heap_host(), os.fsencode(path),
                                             ctypes.byref(picture), box_width, box_height, flags, ctypes.byref(info))
        return code, (self._built(picture) if code == 0 else None), info
