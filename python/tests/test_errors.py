"""A failed call raises tolvan.Error with the code, the code's text for
that call and the library's messages of that call alone, which are djpeg's
for the same file; what the module would misread is refused before any
call."""

import os
import threading
import unittest

import support
import tolvan


class ErrorTest(support.ScratchTest):
    def setUp(self):
        super().setUp()
        self.module = support.module()
        with open(support.SAMPLE, "rb") as file:
            self.jpeg = file.read()
        self.not_jpeg = self.write("picture.bmp", self.module.load(support.SAMPLE, (10, 10)).bmp)
        self.cut = self.write("cut.jpg", self.jpeg[:300])

    def djpeg_messages(self, path):
        done = support.subprocess.run([support.DJPEG, path], stdout=support.subprocess.DEVNULL,
                                      stderr=support.subprocess.PIPE)
        return tuple(done.stderr.decode().splitlines())

    def assertFails(self, call, code, messages, *arguments):
        with self.assertRaises(tolvan.Error) as caught:
            call(*arguments)
        error = caught.exception
        name = "JpegLoad" if call == self.module.load else "JpegSave"
        text = (tolvan.load_result_text if name == "JpegLoad" else tolvan.save_result_text)(code)
        self.assertEqual((error.call, error.code, error.text, error.messages), (name, code, text, messages))
        self.assertIn(text, str(error))
        for message in messages:
            self.assertIn(message, str(error))
        return error

    def test_failed_loads(self):
        load = self.module.load
        self.assertFails(load, tolvan.LOAD_CANNOT_OPEN, (), self.path("missing.jpg"))
        self.assertFails(load, tolvan.LOAD_LIBRARY_FAILED, self.djpeg_messages(self.not_jpeg), self.not_jpeg)
        # A warning and then the fatal error, as djpeg prints them.
        self.assertEqual(len(self.djpeg_messages(self.cut)), 2)
        self.assertFails(load, tolvan.LOAD_LIBRARY_FAILED, self.djpeg_messages(self.cut), self.cut)

    def test_failed_saves(self):
        save = self.module.save
        picture = self.module.load(support.SAMPLE, (10, 10))
        self.assertFails(save, tolvan.SAVE_CANNOT_CREATE, (), self.path("no/folder.jpg"), picture)
        # Rejected by the acceptance rules: nothing is created.
        self.assertFails(save, tolvan.SAVE_REJECTED, (), self.path("short.jpg"), picture.bmp[:-1])
        self.assertFails(save, tolvan.SAVE_REJECTED, (), self.path("empty.jpg"), b"")
        self.assertFalse(os.path.exists(self.path("short.jpg")))
        # Accepted, then refused by the library with its message.
        self.assertFails(save, tolvan.SAVE_LIBRARY_FAILED, ("Empty JPEG image (DNL not supported)",),
                         self.path("empty.jpg"), tolvan.Picture.from_rgb(0, 1, b""))

    def test_a_warning_of_a_load_that_succeeds_is_on_the_picture(self):
        cut = self.write("half.jpg", self.jpeg[:len(self.jpeg) // 2])
        picture = self.module.load(cut)
        self.assertEqual(picture.messages, self.djpeg_messages(cut))
        self.assertEqual(picture.messages, ("Premature end of JPEG file",))

    def test_each_call_has_its_own_messages(self):
        self.assertFails(self.module.load, tolvan.LOAD_LIBRARY_FAILED, self.djpeg_messages(self.cut), self.cut)
        self.assertEqual(self.module.load(support.SAMPLE, (10, 10)).messages, ())
        # Calls at once in several threads: each error holds its own file's
        # messages only.
        cases = [(self.cut, self.djpeg_messages(self.cut)), (self.not_jpeg, self.djpeg_messages(self.not_jpeg)),
                 (support.SAMPLE, ())]
        wrong = []

        def worker(path, expected):
            for _ in range(15):
                try:
                    got = self.module.load(path, (40, 40)).messages
                except tolvan.Error as error:
                    got = error.messages
                if got != expected:
                    wrong.append((path, got))

        threads = [threading.Thread(target=worker, args=case) for case in cases for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(wrong, [])

    def test_a_picture_to_save_is_a_picture_or_a_bytes_like_block(self):
        picture = self.module.load(support.SAMPLE, (10, 10))
        self.module.save(self.path("picture.jpg"), picture)
        for block in (picture.bmp, bytearray(picture.bmp), memoryview(picture.bmp)):
            with self.subTest(block=type(block).__name__):
                self.module.save(self.path("block.jpg"), block)
                self.assertEqual(self.read("block.jpg"), self.read("picture.jpg"))
        # bytes() would make 300 MB of zeros of the int and send them.
        for wrong in (300_000_000, 0, "BM", [66, 77], None, 1.5):
            with self.subTest(wrong=repr(wrong)):
                self.assertRaises(TypeError, self.module.save, self.path("wrong.jpg"), wrong)
        self.assertFalse(os.path.exists(self.path("wrong.jpg")))

    def test_what_the_module_would_misread_is_refused_before_the_call(self):
        # The module keeps a name's first 259 bytes: a longer one would name
        # another file (the kit's code 254, no call made).
        long_name = self.path("x" * 200) + "/" + "y" * 100 + ".jpg"
        self.assertFails(self.module.load, tolvan.NAME_TOO_LONG, (), long_name)
        self.assertFails(self.module.save, tolvan.NAME_TOO_LONG, (), long_name, tolvan.Picture.from_rgb(1, 1, b"abc"))
        refused = [
            lambda: self.module.load(self.path("a\0b.jpg")),     # the module would stop at the NUL
            lambda: self.module.load(support.SAMPLE, (-1, 0)),  # limits are unsigned 32-bit
            lambda: self.module.load(support.SAMPLE, (0, 1 << 32)),
            lambda: self.module.load(support.SAMPLE, (1.5, 0)),
            lambda: tolvan.Picture.from_rgb(2, 2, b"\0" * 11),  # pixels missing
            lambda: tolvan.Picture.from_indexed(1, 1, [(0, 0, 0)] * 257, b"\0"),
            lambda: tolvan.Picture(b"BM" + b"\0" * 60).rows,    # 0 bits per pixel
            lambda: tolvan.Picture(self.module.load(support.SAMPLE, (10, 10)).bmp[:-1]).rows,
        ]
        for index, call in enumerate(refused):
            with self.subTest(case=index):
                self.assertRaises(ValueError, call)


if __name__ == "__main__":
    unittest.main()
