"""tolvan.thumbnail is the kit's tolvan_thumbnail: each thumbnail here is
the reference host's `tolvan thumb` of the same file with the same
settings, byte for byte, over boxes that reduce, enlarge, keep a small
picture's size (the default here, --no-enlarge there) and bind either way,
crop, fast and finest, turned files and files that take the kit's other
paths, and files tagged with colour profiles, turned into sRGB with Little
CMS as tolvan thumb turns them; without Little CMS the colours stay as
stored and the picture says so."""

import pickle
import struct
import subprocess
import sys
import textwrap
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
        self.assertEqual(tolvan.thumbnail.__kwdefaults__, {"enlarge": False, "crop": False, "quality": "default",
                                                           "colours": None, "strict": True})

    def test_crop_and_quality_are_tolvan_thumbs(self):
        turned = self.write("turned.jpg", with_exif(self.sample, 6))
        # file, box, crop, quality, enlarge, the size it must come out at
        cases = [
            (support.SAMPLE, (100, 100), True, "default", False, (100, 100)),
            (support.SAMPLE, (60, 90), True, "fast", False, (60, 90)),
            (turned, (120, 40), True, "finest", False, (120, 40)),
            (support.SAMPLE, (300, 300), True, "default", False, (227, 149)),  # the picture, uncut
            (support.SAMPLE, (300, 300), True, "default", True, (300, 300)),
            (support.SAMPLE, (80, 80), False, "fast", False, (80, 53)),
            (support.PROGRESSIVE_SAMPLE, (80, 80), False, "finest", False, (80, 53)),
        ]
        options = {"default": [], "fast": ["--fast"], "finest": ["--finest"]}
        for path, box, crop, quality, enlarge, size in cases:
            with self.subTest(path=path, box=box, crop=crop, quality=quality, enlarge=enlarge):
                ours = self.module.thumbnail(path, box, crop=crop, quality=quality, enlarge=enlarge)
                self.assertEqual(ours.size, size)
                tool = options[quality] + (["--crop"] if crop else [])
                self.assertEqual(ours.bmp, support.tool_thumbnail(self.folder, path, box, enlarge, tool))
        self.assertNotEqual(self.module.thumbnail(support.SAMPLE, (80, 80), quality="fast").bmp,
                            self.module.thumbnail(support.SAMPLE, (80, 80), quality="finest").bmp)
        for bad in [{"quality": "best"}, {"quality": 90}, {"colours": "adobe"}]:
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                self.module.thumbnail(support.SAMPLE, **bad)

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



@unittest.skipUnless(support.TAG_PROFILE, "this build makes no colour profiles (no Little CMS)")
class ColourTest(support.ScratchTest):
    """The sample tagged with a wide-gamut or a grey profile, or with one
    Little CMS cannot read, against tolvan thumb."""

    def setUp(self):
        super().setUp()
        self.module = support.module()
        self.wide = self.tagged("wide.jpg", "wide")
        self.grey = self.tagged("grey.jpg", "grey")
        self.junk = self.tagged("junk.jpg", "junk")

    def tagged(self, name, profile):
        support.run(support.TAG_PROFILE, support.SAMPLE, self.path(name), profile)
        return self.path(name)

    def test_profiles_are_applied_as_tolvan_thumb_applies_them(self):
        plain = self.module.thumbnail(support.SAMPLE, (100, 100))
        self.assertEqual((plain.colours, plain.colour_note), (None, ""))
        cases = [
            (self.wide, {}, [], "srgb", "colours turned into sRGB from its profile 'Test wide RGB'"),
            (self.wide, {"crop": True, "quality": "finest"}, ["--crop", "--finest"], "srgb", None),
            (self.grey, {"quality": "fast"}, ["--fast"], "srgb",
             "colours turned into sRGB from its profile 'Test grey'"),
            (self.junk, {}, [], "stored", "its colour profile left as stored (Little CMS cannot read it)"),
        ]
        for path, asked, options, colours, note in cases:
            with self.subTest(path=path, asked=asked):
                ours = self.module.thumbnail(path, (100, 100), colours="srgb", **asked)
                self.assertEqual(ours.bmp, support.tool_thumbnail(self.folder, path, (100, 100), False, options))
                self.assertEqual(ours.colours, colours)
                if note is not None:
                    self.assertEqual(ours.colour_note, note)
                self.assertEqual(pickle.loads(pickle.dumps(ours)).colour_note, ours.colour_note)
        self.assertNotEqual(self.module.thumbnail(self.wide, (100, 100)).bmp, plain.bmp)
        self.assertEqual(self.module.thumbnail(self.junk, (100, 100)).bmp, plain.bmp)
        stored = self.module.thumbnail(self.wide, (100, 100), colours="stored")
        self.assertEqual((stored.bmp, stored.colours), (plain.bmp, "stored"))

    def test_without_little_cms_the_colours_stay_as_stored(self):
        # A fresh interpreter in which ctypes finds no liblcms2: each
        # thumbnail goes to FOLDER/NAME.bmp, then what it says is printed.
        program = textwrap.dedent("""
            import ctypes.util, os, sys
            ctypes.util.find_library = lambda name: None
            import tolvan
            module = tolvan.Module(sys.argv[1])
            for path in sys.argv[3:]:
                thumb = module.thumbnail(path, (100, 100))
                thumb.save_bmp(os.path.join(sys.argv[2], os.path.basename(path) + ".bmp"))
                print(thumb.colours, thumb.colour_note)
                try:
                    module.thumbnail(path, (100, 100), colours="srgb")
                except tolvan.ColourError as error:
                    print("ColourError:", error)
            """)
        done = subprocess.run([sys.executable, "-c", program, support.MODULE, self.folder, self.wide, support.SAMPLE],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        refused = ("ColourError: Little CMS (liblcms2) is not installed: colours='srgb' cannot be given (install "
                   "liblcms2-2, or pass colours='stored' or None to leave a profile's colours as stored)")
        self.assertEqual(done.stdout.decode().splitlines(), [
            "stored its colour profile left as stored (Little CMS (liblcms2) is not installed)", refused,
            "None ", refused])
        plain = self.module.thumbnail(support.SAMPLE, (100, 100)).bmp
        self.assertEqual(self.read("wide.jpg.bmp"), plain)
        self.assertEqual(self.read("testimg.jpg.bmp"), plain)


if __name__ == "__main__":
    unittest.main()
