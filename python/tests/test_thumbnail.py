"""tolvan.thumbnail is the kit's tolvan_thumbnail: each thumbnail here is
the reference host's `tolvan thumb` of the same file with the same
settings, byte for byte, over boxes that reduce, enlarge, keep a small
picture's size (the default here, --no-enlarge there) and bind either way,
turned files and files that take the kit's other paths."""

import struct
import unittest

import support
import tolvan


def with_exif(jpeg, orientation):
    """jpeg with an APP1 Exif segment after SOI holding the orientation."""
    tiff = b"II" + struct.pack("<HI", 42, 8) + struct.pack("<H", 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0)
    body = b"Exif\0\0" + tiff + struct.pack("<I", 0)
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def after_app0(jpeg, extra):
    """jpeg with extra bytes after its APP0 segment, before the frame: the
    kit then reads no frame."""
    app0_end = 4 + struct.unpack(">H", jpeg[4:6])[0]
    return jpeg[:app0_end] + extra + jpeg[app0_end:]


class ThumbnailTest(support.ScratchTest):
    def setUp(self):
        super().setUp()
        self.module = support.module()
        with open(support.SAMPLE, "rb") as file:
            self.sample = file.read()

    def test_thumbnails_are_tolvan_thumbs(self):
        turned = self.write("turned.jpg", with_exif(self.sample, 6))
        junk = self.write("junk.jpg", after_app0(self.sample, b"junk"))
        # file, box, enlarge, the size it must come out at (227 x 149 stored)
        cases = [
            (support.SAMPLE, (100, 100), False, (100, 66)),
            (support.SAMPLE, (0, 50), False, (76, 50)),
            (support.SAMPLE, (400, 400), False, (227, 149)),
            (support.SAMPLE, (400, 400), True, (400, 263)),
            (support.SAMPLE, (0, 0), False, (227, 149)),
            (support.PROGRESSIVE_SAMPLE, (120, 80), False, (120, 79)),
            (turned, (120, 60), False, (39, 60)),
            (turned, (400, 400), False, (149, 227)),
            (junk, (100, 100), False, (100, 66)),
            (junk, (300, 300), False, (227, 149)),
            (junk, (300, 300), True, (300, 198)),  # fitted to the 2x load, whose sides are rounded up
        ]
        for path, box, enlarge, size in cases:
            with self.subTest(path=path, box=box, enlarge=enlarge):
                ours = self.module.thumbnail(path, box, enlarge=enlarge, strict=path != junk)
                self.assertEqual((ours.size, ours.bits), (size, 24))
                self.assertEqual(ours.bmp, support.tool_thumbnail(self.folder, path, box, enlarge))
        self.assertEqual(self.module.thumbnail(turned, (120, 60), upright=False).size, (91, 60))

    def test_the_default_box_is_tolvan_thumbs(self):
        self.assertEqual(self.module.thumbnail(support.SAMPLE).bmp,
                         support.tool_thumbnail(self.folder, support.SAMPLE, (200, 200)))
        self.assertEqual(tolvan.thumbnail.__kwdefaults__, {"enlarge": False, "strict": True})

    def test_errors_carry_the_kits_codes(self):
        cases = [
            ("missing", self.path("missing.jpg"), (100, 100), tolvan.LOAD_CANNOT_OPEN, "JpegLoad"),
            ("no JPEG", support.SAMPLES + "/testimg.bmp", (100, 100), tolvan.LOAD_LIBRARY_FAILED, "JpegLoad"),
            ("name too long", self.path("n" * 300), (100, 100), tolvan.NAME_TOO_LONG, "JpegLoad"),
            ("beyond the BMP's 32-bit sizes", support.SAMPLE, (65536, 65536), tolvan.KIT_NO_MEMORY, "thumbnail"),
        ]
        for name, path, box, code, call in cases:
            with self.subTest(name):
                with self.assertRaises(tolvan.Error) as raised:
                    self.module.thumbnail(path, box, enlarge=True)
                self.assertEqual((raised.exception.code, raised.exception.call), (code, call))
                self.assertEqual(raised.exception.text, tolvan.load_result_text(code))
        with self.assertRaises(tolvan.Error) as raised:
            self.module.thumbnail(support.SAMPLES + "/testimg.bmp")
        self.assertIn("Not a JPEG file", " ".join(raised.exception.messages))
        for box in [(-1, 10), (1.5, 2), (2 ** 32, 1), (True, 5)]:
            with self.subTest(box=box), self.assertRaises(ValueError):
                self.module.thumbnail(support.SAMPLE, box)


if __name__ == "__main__":
    unittest.main()
