"""numpy sees a Picture's pixels as (height, width, 3) uint8 RGB rows from
the top, a 24-bit one through strides over its own bytes, an 8-bit one
through its palette; Picture.from_array takes such an array back, and
save given an array says to use it. numpy itself stays optional."""

import subprocess
import sys
import unittest

import support
import tolvan

try:
    import numpy
except ImportError:
    numpy = None


@unittest.skipIf(numpy is None, "numpy (Debian's python3-numpy) is not installed")
class ArrayTest(support.ScratchTest):
    def setUp(self):
        super().setUp()
        self.module = support.module()

    def test_pictures_are_rgb_rows_from_the_top(self):
        loaded = self.module.load(support.SAMPLE, (100, 100))  # 86 wide: rows padded
        thumb = self.module.thumbnail(support.SAMPLE, (101, 101))
        for picture in (loaded, thumb, tolvan.Picture.from_rgb(0, 3, b""), tolvan.Picture.from_rgb(1, 1, b"\1\2\3")):
            with self.subTest(picture=picture):
                array = numpy.asarray(picture)
                self.assertEqual((array.shape, array.dtype), ((picture.height, picture.width, 3), numpy.uint8))
                self.assertEqual(array.tobytes(), picture.to_rgb())
                self.assertFalse(array.flags.writeable)
                copy = numpy.array(picture)
                copy[0:1] = 0  # a copy is the caller's own
                self.assertEqual(numpy.asarray(picture).tobytes(), picture.to_rgb())
        # The 24-bit picture's array is a view of its own bytes, which it
        # keeps alive and unchanged.
        with self.assertRaises(AttributeError):
            thumb.bmp = b""
        rgb, view = thumb.to_rgb(), numpy.asarray(thumb)
        del thumb, picture
        self.assertEqual(view.tobytes(), rgb)

    def test_from_array_round_trips(self):
        thumb = self.module.thumbnail(support.SAMPLE, (90, 90))
        array = numpy.asarray(thumb)
        self.assertEqual(tolvan.Picture.from_array(array).bmp, thumb.bmp)
        # Any layout numpy holds: a column slice, a flipped view.
        flipped = array[::-1, ::2]
        self.assertEqual(numpy.asarray(tolvan.Picture.from_array(flipped)).tolist(), flipped.tolist())
        self.module.save(self.path("array.jpg"), tolvan.Picture.from_array(array))
        self.assertEqual(self.read("array.jpg"), self.module.save_bytes(thumb))
        for bad in (numpy.zeros((4, 4), numpy.uint8), numpy.zeros((4, 4, 4), numpy.uint8),
                    numpy.zeros((2, 2, 3), numpy.float32)):
            with self.subTest(shape=bad.shape, dtype=bad.dtype), self.assertRaises(ValueError):
                tolvan.Picture.from_array(bad)
        with self.assertRaises(TypeError) as caught:
            self.module.save(self.path("x.jpg"), array)
        self.assertIn("Picture.from_array", str(caught.exception))

    def test_the_package_imports_no_numpy(self):
        done = subprocess.run([sys.executable, "-c", "import sys, tolvan; tolvan.Picture.from_rgb(1, 1, b'abc'); "
                               "print('numpy' in sys.modules)"], stdout=subprocess.PIPE, universal_newlines=True)
        self.assertEqual(done.stdout.strip(), "False")


if __name__ == "__main__":
    unittest.main()
