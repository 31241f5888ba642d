"""The Python module restates the kit in three places (the code texts, the
BMP layout and the picture builders) and the interface's numbers in one;
each is held here to the C side itself."""

import unittest

import support
import tolvan
from tolvan import _bmp

# (width, height): padding of 0 to 3 bytes per row at 8 and 24 bits, one
# row and several, a picture with no pixels.
SIZES = [(1, 1), (2, 3), (3, 2), (4, 1), (5, 4), (7, 3), (0, 2)]


def pixels(count, seed):
    return bytes((i * 37 + seed * 11 + (i >> 3)) & 0xFF for i in range(count))


class KitTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kit = support.Kit()

    def test_code_texts_are_the_kits_for_every_code(self):
        for code in range(256):
            self.assertEqual(tolvan.load_result_text(code), self.kit.load_text(code), "JpegLoad %d" % code)
            self.assertEqual(tolvan.save_result_text(code), self.kit.save_text(code), "JpegSave %d" % code)

    def test_code_names_are_the_headers(self):
        module = support.header_defines("tolvan.h", "TOLVAN_")
        for name in ("OK", "LOAD_CANNOT_OPEN", "LOAD_LIBRARY_FAILED", "SAVE_LIBRARY_FAILED", "SAVE_CANNOT_CREATE",
                     "SAVE_REJECTED", "BAD_SIGNATURE", "NO_MEMORY"):
            self.assertEqual(getattr(tolvan, name), module[name], name)
        kit = support.header_defines("tolvan_host.h", "TOLVAN_HOST_")
        self.assertEqual(tolvan.NAME_TOO_LONG, kit["NAME_TOO_LONG"])
        self.assertEqual(tolvan.KIT_NO_MEMORY, kit["NO_MEMORY"])
        self.assertEqual(tolvan._results.PROTECTED_LINK, kit["PROTECTED_LINK"])
        self.assertEqual(tolvan._results.NAME_MAX, kit["NAME_MAX"])

    def test_field_offsets_are_the_kits(self):
        fields = support.header_defines("tolvan_host.h", "TOLVAN_BMP_")
        self.assertGreater(len(fields), 15)
        # Where JpegLoad's pictures keep their rows is read from bfOffBits,
        # never assumed.
        del fields["LOADED_PIXELS_AT"]
        for name, value in fields.items():
            self.assertEqual(getattr(_bmp, name), value, name)

    def test_pictures_from_pixels_are_the_kits_builders(self):
        palette = [(i, 255 - i, (i * 7) & 0xFF) for i in range(0, 256, 3)]
        for width, height in SIZES:
            with self.subTest(width=width, height=height):
                rgb = pixels(width * height * 3, width)
                ours = tolvan.Picture.from_rgb(width, height, rgb)
                self.assertEqual(ours.bmp, self.kit.build_rgb(width, height, rgb))
                self.assertEqual(ours.to_rgb(), rgb)
                indexes = bytes(value % len(palette) for value in pixels(width * height, height))
                ours = tolvan.Picture.from_indexed(width, height, palette, indexes)
                self.assertEqual(ours.bmp, self.kit.build_indexed(width, height, palette, indexes))
                self.assertEqual(b"".join(ours.rows), indexes)
                self.assertEqual(ours.palette[:len(palette)], palette)

    def test_loaded_rows_and_palette_are_where_the_kit_reads_them(self):
        picture = support.module().load(support.SAMPLE, (100, 100))
        self.assertNotEqual(picture.width % 4, 0, "the fixture should need row padding")
        rows, palette = self.kit.rows_and_palette(picture.bmp)
        self.assertEqual(picture.rows, rows)
        self.assertEqual(picture.palette, [(palette[i + 2], palette[i + 1], palette[i]) for i in range(0, 1024, 4)])


if __name__ == "__main__":
    unittest.main()
