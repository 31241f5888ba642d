"""load and save give the module's own bytes: a loaded picture is the block
JpegLoad hands the reference host, its pixels are djpeg's, and a saved
file is what the reference host and cjpeg write from the same picture,
whether the JPEG comes from a path of any kind, a file object or bytes,
and goes to a path, a file object or bytes."""

import io
import os
import pathlib
import unittest

import support
import tolvan

# (sample, max_size): 1:1, reduced to fit both sides, one side only,
# enlarged, the smallest scale.
LOADS = [(support.SAMPLE, None), (support.SAMPLE, (100, 100)), (support.SAMPLE, (0, 40)),
         (support.SAMPLE, (500, 500)), (support.SAMPLE, (1, 1)), (support.PROGRESSIVE_SAMPLE, (120, 0))]


def ppm_pixels(ppm):
    """The pixels of a binary PPM (P6, 255) as they follow its header."""
    fields = ppm.split(maxsplit=4)
    assert fields[0] == b"P6" and fields[3] == b"255", fields[:4]
    return int(fields[1]), int(fields[2]), fields[4]


def ppm(width, height, rgb):
    return b"P6\n%d %d\n255\n" % (width, height) + rgb


def scale_of(source_width, source_height, width, height):
    """The n of the n/8 the library decoded at to give width x height."""
    for n in range(1, 17):
        if (source_width * n + 7) // 8 == width and (source_height * n + 7) // 8 == height:
            return n
    raise AssertionError("no n/8 gives %dx%d" % (width, height))


class LoadSaveTest(support.ScratchTest):
    def test_load_gives_the_block_jpegload_gives_and_djpegs_pixels(self):
        module = support.module()
        for sample, max_size in LOADS:
            with self.subTest(sample=sample, max_size=max_size):
                picture = module.load(sample, max_size)
                limits = "%dx%d" % (max_size or (0, 0))
                support.run(support.TOOL, "-q", "load", "--max", limits, sample, self.path("tool.bmp"))
                self.assertEqual(picture.bmp, self.read("tool.bmp"))
                self.assertEqual(picture.messages, ())
                full = module.load(sample)
                n = scale_of(full.width, full.height, picture.width, picture.height)
                width, height, rgb = ppm_pixels(support.run(support.DJPEG, "-colors", "256", "-scale", "%d/8" % n,
                                                            "-pnm", sample))
                self.assertEqual((picture.width, picture.height), (width, height))
                self.assertEqual(picture.to_rgb(), rgb)
                self.assertEqual(len(picture.rows), height)
                self.assertTrue(all(len(row) == width for row in picture.rows))

    def test_saving_a_loaded_picture_writes_what_the_reference_host_writes(self):
        module = support.module()
        picture = module.load(support.SAMPLE, (100, 100))
        picture.save_bmp(self.path("loaded.bmp"))
        self.assertEqual(self.read("loaded.bmp"), picture.bmp)
        self.assertEqual(module.save(self.path("python.jpg"), picture), ())
        support.run(support.TOOL, "-q", "save", self.path("loaded.bmp"), self.path("tool.jpg"))
        self.assertEqual(self.read("python.jpg"), self.read("tool.jpg"))
        # The same block as bytes, the way a BMP file read from disk comes.
        module.save(self.path("bytes.jpg"), self.read("loaded.bmp"))
        self.assertEqual(self.read("bytes.jpg"), self.read("tool.jpg"))

    def test_saving_rgb_pixels_writes_what_cjpeg_writes_from_them(self):
        width, height = 33, 17
        rgb = b"".join(bytes(((x * 8) & 0xFF, (y * 15) & 0xFF, ((x + y) * 5) & 0xFF))
                       for y in range(height) for x in range(width))
        module = support.module()
        module.save(self.path("python.jpg"), tolvan.Picture.from_rgb(width, height, rgb))
        self.write("pixels.ppm", ppm(width, height, rgb))
        self.assertEqual(self.read("python.jpg"), support.run(support.CJPEG, self.path("pixels.ppm")))
        back = module.load(self.path("python.jpg"))
        self.assertEqual((back.width, back.height, back.bits), (width, height, 8))

    def test_every_kind_of_source_and_target_gives_the_same_bytes(self):
        module = support.module()
        expected = module.load(support.SAMPLE, (100, 100), strict=False)
        with open(support.SAMPLE, "rb") as file:
            jpeg = file.read()
        sources = [("str", lambda: module.load(support.SAMPLE, (100, 100))),
                   ("bytes path", lambda: module.load(os.fsencode(support.SAMPLE), (100, 100))),
                   ("PathLike", lambda: module.load(pathlib.Path(support.SAMPLE), (100, 100))),
                   ("file object", lambda: module.load(open(support.SAMPLE, "rb"), (100, 100))),
                   ("BytesIO", lambda: module.load(io.BytesIO(jpeg), (100, 100))),
                   ("load_bytes", lambda: module.load_bytes(jpeg, (100, 100))),
                   ("load_bytes of a bytearray", lambda: module.load_bytes(bytearray(jpeg), (100, 100))),
                   ("load_bytes of a memoryview", lambda: module.load_bytes(memoryview(jpeg), (100, 100)))]
        for name, load in sources:
            with self.subTest(name):
                self.assertEqual(load().bmp, expected.bmp)
        module.save(self.path("path.jpg"), expected)
        written = self.read("path.jpg")
        targets = [("bytes path", lambda: module.save(os.fsencode(self.path("b.jpg")), expected) or self.read("b.jpg")),
                   ("PathLike", lambda: module.save(pathlib.Path(self.path("p")), expected) or self.read("p")),
                   ("file object", lambda: _into_file(module, self.path("f.jpg")) or self.read("f.jpg")),
                   ("save_bytes", lambda: module.save_bytes(expected)),
                   ("save_bytes of a block", lambda: module.save_bytes(bytearray(expected.bmp)))]
        for name, save in targets:
            with self.subTest(name):
                self.assertEqual(save(), written)

    def test_what_a_call_cannot_take_is_refused_with_what_to_do(self):
        module = support.module()
        picture = module.load(support.SAMPLE, (10, 10))
        refused = [
            (TypeError, "load_bytes", lambda: module.load(bytearray(b"\xff\xd8"))),
            (ValueError, "load_bytes", lambda: module.load(b"\xff\xd8\xff\xe0\0\x10JFIF\0")),  # data, not a name
            (TypeError, "binary mode", lambda: module.load(open(support.SAMPLE, "r", errors="ignore"))),
            (TypeError, "path", lambda: module.load(5)),
            (TypeError, "not int", lambda: module.save(self.path("int.jpg"), 5)),
            (TypeError, "from_array", lambda: module.save(self.path("list.jpg"), _ArrayLike())),
            (TypeError, "binary file object", lambda: module.save(3.5, picture)),
        ]
        for extension in (".png", ".PNG", ".bmp", ".gif", ".tiff", ".webp"):
            refused.append((ValueError, "JPEG", lambda e=extension: module.save(self.path("x" + e), picture)))
        for kind, said, call in refused:
            with self.subTest(said=said):
                with self.assertRaises(kind) as caught:
                    call()
                self.assertIn(said, str(caught.exception))
        self.assertEqual(os.listdir(self.folder), [])
        for name in ("x.jpeg", "x.JPG", "x.jpe", "x.jfif", "no-extension", "x.thumb"):
            module.save(self.path(name), picture)
            self.assertEqual(self.read(name)[:2], b"\xff\xd8")

    def test_the_module_level_calls_use_the_module_given(self):
        self.assertEqual(tolvan.use_module(support.MODULE).path, support.MODULE)
        self.assertEqual(tolvan.default_module().path, support.MODULE)
        picture = tolvan.load(support.SAMPLE, (100, 100))
        self.assertEqual(picture.width, 86)
        tolvan.save(self.path("copy.jpg"), picture)
        self.assertEqual(tolvan.load(self.path("copy.jpg")).width, 86)
        self.assertEqual(tolvan.load_bytes(tolvan.save_bytes(picture)).size, (86, 56))


class _ArrayLike:
    """What numpy arrays show: an array interface."""
    __array_interface__ = {"shape": (1, 1, 3), "typestr": "|u1", "version": 3, "data": (0, True)}


def _into_file(module, path):
    with open(path, "wb") as file:
        module.save(file, module.load(support.SAMPLE, (100, 100)))


if __name__ == "__main__":
    unittest.main()
