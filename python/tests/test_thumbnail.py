"""tolvan.thumbnail is the kit's tolvan_thumbnail restated in Python: every
thumbnail here is held byte for byte to the kit's, made from the same file
with the same module, over boxes that reduce, enlarge and bind either way,
every EXIF orientation in both byte orders, and files that take the kit's
other paths (another block size, no frame it can read, a cut file)."""

import struct
import unittest

import support
import tolvan
from tolvan import _thumbnail


def with_exif(jpeg, orientation, big_endian=False, directory=8, entries=1, tag=0x0112, kind=3):
    """jpeg with an APP1 Exif segment after SOI holding one directory with
    the orientation (its directory offset and number of entries may point
    past the segment; another tag hides it; kind is its TIFF type)."""
    order = ">" if big_endian else "<"
    tiff = (b"MM" if big_endian else b"II") + struct.pack(order + "HI", 42, directory)
    tiff += struct.pack(order + "H", entries) + struct.pack(order + "HHIHH", tag, kind, 1, orientation, 0)
    tiff += struct.pack(order + "I", 0)
    body = b"Exif\0\0" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def after_app0(jpeg, extra):
    """jpeg with extra bytes put after its APP0 segment, before the tables
    and the frame."""
    app0_end = 4 + struct.unpack(">H", jpeg[4:6])[0]
    return jpeg[:app0_end] + extra + jpeg[app0_end:]


class ThumbnailTest(support.ScratchTest):
    @classmethod
    def setUpClass(cls):
        cls.kit = support.Kit()
        cls.module = support.module()

    def setUp(self):
        super().setUp()
        with open(support.SAMPLE, "rb") as file:
            self.sample = file.read()

    def same_as_kit(self, path, box, upright=True):
        """The Python thumbnail, checked to be the kit's bytes; and what the kit did."""
        code, expected, info = self.kit.thumbnail(path, box[0], box[1],
                                                  0 if upright else support.THUMB_IGNORE_ORIENTATION)
        self.assertEqual(code, 0)
        ours = self.module.thumbnail(path, box, upright)
        self.assertEqual((ours.width, ours.height, ours.bits), (info.width, info.height, 24))
        self.assertEqual(ours.bmp, expected)
        return ours, info

    def test_boxes_are_the_kits(self):
        portrait = self.path("portrait.jpg")
        turned, width, height = _thumbnail.orient(self.module.load(support.SAMPLE).to_rgb(), 227, 149, 6)
        self.module.save(portrait, tolvan.Picture.from_rgb(width, height, turned))
        blocks_of_4 = self.write("block4.jpg", support.run(support.CJPEG, "-block", "4",
                                                           support.SAMPLES + "/testimg.ppm"))
        # Each case: file, box, and what the kit must have done for the case to show what it names.
        cases = [
            ("reduced, from 4/8", support.SAMPLE, (100, 100), lambda i: i.scale_num == 4),
            ("the width binds in a tall box", support.SAMPLE, (64, 200), lambda i: i.width == 64),
            ("one-sided: width", support.SAMPLE, (200, 0), lambda i: i.width == 200),
            ("one-sided: height", support.SAMPLE, (0, 50), lambda i: i.height == 50),
            ("enlarged, from 15/8", support.SAMPLE, (400, 400), lambda i: i.scale_num == 15),
            ("enlarged past 16/8", support.SAMPLE, (1000, 1000), lambda i: i.scale_num == 16),
            ("from 1/8, several pixels into one", support.SAMPLE, (20, 20), lambda i: i.scale_num == 1),
            ("one pixel", support.SAMPLE, (1, 1), lambda i: (i.width, i.height) == (1, 1)),
            ("no box: the size kept", support.SAMPLE, (0, 0), lambda i: (i.width, i.height) == (227, 149)),
            ("progressive", support.PROGRESSIVE_SAMPLE, (120, 80), lambda i: i.frame.progressive),
            ("portrait", portrait, (100, 100), lambda i: (i.width, i.height) == (66, 100)),
            ("portrait in a wide box", portrait, (300, 60), lambda i: i.height == 60),
            ("blocks of 4: n/4", blocks_of_4, (50, 50), lambda i: (i.scale_num, i.scale_denom) == (1, 4)),
            ("bytes before the frame: the module's own fit", self.write("junk.jpg", after_app0(self.sample, b"junk")),
             (100, 100), lambda i: i.frame.width == 0),
        ]
        for name, path, box, shown in cases:
            with self.subTest(name, box=box):
                ours, info = self.same_as_kit(path, box)
                self.assertTrue(shown(info), "the kit did not do what the case is for")

    def test_fit_within_is_the_kits_at_the_edges_of_32_bits(self):
        # Sides whose products with a box side pass 2^63 and 2^64, and
        # exact halves; a box side of 0 sets no limit.
        sides = [1, 2, 3, 4, 2 ** 16, 2 ** 31, 2 ** 31 + 1, 3037000499, 3037000500, 3 * 10 ** 9, 2 ** 32 - 2,
                 2 ** 32 - 1]
        wrong = []
        for width in sides:
            for height in sides:
                for box_width in [0] + sides:
                    for box_height in [0] + sides:
                        ours = _thumbnail.fit_within(width, height, box_width, box_height)
                        kits = self.kit.fit_within(width, height, box_width, box_height)
                        if ours != kits:
                            wrong.append(((width, height, box_width, box_height), ours, kits))
        self.assertEqual(wrong[:5], [])

    def test_default_box_is_tolvan_thumbs(self):
        code, expected, info = self.kit.thumbnail(support.SAMPLE, 200, 200)
        self.assertEqual(self.module.thumbnail(support.SAMPLE).bmp, expected)

    def test_every_orientation_in_both_byte_orders_is_the_kits(self):
        for orientation in range(1, 9):
            for big_endian in (False, True):
                path = self.write("turned.jpg", with_exif(self.sample, orientation, big_endian))
                with self.subTest(orientation=orientation, big_endian=big_endian):
                    # A box of another shape than the picture: turning by 5 to 8 swaps which side binds.
                    ours, info = self.same_as_kit(path, (120, 60))
                    self.assertEqual(info.orientation, orientation)
                    self.assertEqual(ours.height, 60)
        path = self.write("turned.jpg", with_exif(self.sample, 6))
        ours, info = self.same_as_kit(path, (120, 60), upright=False)
        self.assertEqual((info.orientation, ours.width), (1, 91))

    def test_damaged_exif_is_read_as_no_orientation(self):
        for name, jpeg in [("directory past the end", with_exif(self.sample, 6, directory=4000)),
                           ("entries past the end", with_exif(self.sample, 6, big_endian=True, entries=9, tag=0x0100)),
                           ("not a SHORT", with_exif(self.sample, 6, kind=4)),
                           ("a value past 8", with_exif(self.sample, 9))]:
            with self.subTest(name):
                ours, info = self.same_as_kit(self.write("damaged.jpg", jpeg), (120, 60))
                self.assertEqual((info.orientation, ours.width), (1, 91))

    def test_a_cut_file_gives_the_kits_thumbnail_and_the_loads_warning(self):
        path = self.write("cut.jpg", self.sample[:len(self.sample) * 2 // 3])
        ours, info = self.same_as_kit(path, (90, 90))
        self.assertTrue(ours.messages, "the load's warning belongs to the thumbnail")

    def test_errors_carry_the_kits_codes(self):
        cases = [
            ("missing", self.path("missing.jpg"), (100, 100), tolvan.LOAD_CANNOT_OPEN, "JpegLoad"),
            ("no JPEG", support.SAMPLES + "/testimg.bmp", (100, 100), tolvan.LOAD_LIBRARY_FAILED, "JpegLoad"),
            ("name too long", self.path("n" * 300), (100, 100), tolvan.NAME_TOO_LONG, "JpegLoad"),
            ("beyond the BMP's 32-bit sizes", support.SAMPLE, (65536, 65536), tolvan.KIT_NO_MEMORY, "thumbnail"),
        ]
        for name, path, box, code, call in cases:
            with self.subTest(name):
                self.assertEqual(self.kit.thumbnail(path, box[0], box[1])[0], code)
                with self.assertRaises(tolvan.Error) as raised:
                    self.module.thumbnail(path, box)
                self.assertEqual((raised.exception.code, raised.exception.call), (code, call))
                self.assertEqual(raised.exception.text, self.kit.load_text(code))
        with self.assertRaises(tolvan.Error) as raised:
            self.module.thumbnail(support.SAMPLES + "/testimg.bmp")
        self.assertIn("Not a JPEG file", " ".join(raised.exception.messages))
        for box in [(-1, 10), (1.5, 2), (2 ** 32, 1), (True, 5)]:
            with self.subTest(box=box), self.assertRaises(ValueError):
                self.module.thumbnail(support.SAMPLE, box)


if __name__ == "__main__":
    unittest.main()
