"""A failed call raises tolvan.Error, an OSError, with the code, the code's
text for that call and the library's messages of that call alone, which
are djpeg's for the same file; a missing file, a folder and a refused one
are also the OSError subclass Python's open raises, with its errno; a
library warning raises StrictError unless strict=False; what the module
would misread is refused before any call."""

import errno
import os
import pickle
import subprocess
import sys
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
        name = "JpegSave" if call == self.module.save else "JpegLoad"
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

    def test_files_that_cannot_be_opened_are_the_oserrors_open_raises(self):
        picture = self.module.load(support.SAMPLE, (10, 10))
        cases = [
            ("missing", lambda: self.module.load(self.path("missing.jpg")), FileNotFoundError, errno.ENOENT, 5),
            ("missing, thumbnail", lambda: self.module.thumbnail(self.path("missing.jpg")), FileNotFoundError,
             errno.ENOENT, 5),
            ("a folder", lambda: self.module.load(self.folder), IsADirectoryError, errno.EISDIR, 69),
            ("a folder, thumbnail", lambda: self.module.thumbnail(self.folder), IsADirectoryError, errno.EISDIR, 69),
            ("no folder to save in", lambda: self.module.save(self.path("none/x.jpg"), picture), FileNotFoundError,
             errno.ENOENT, 6),
            ("saving over a folder", lambda: self.module.save(self.folder, picture), IsADirectoryError,
             errno.EISDIR, 6),
        ]
        for name, call, kind, number, code in cases:
            with self.subTest(name):
                with self.assertRaises(kind) as caught:
                    call()
                error = caught.exception
                self.assertIsInstance(error, tolvan.Error)
                self.assertEqual((error.errno, error.code, error.strerror), (number, code, os.strerror(number)))
                self.assertIn(os.strerror(number), str(error))
        # Not readable: as root, only another user is refused.
        secret = self.write("secret.jpg", self.jpeg)
        os.chmod(secret, 0)
        os.chmod(self.folder, 0o755)
        code = ("import tolvan\ntry:\n    tolvan.Module(%r).load(%r)\nexcept PermissionError as e:\n"
                "    print(isinstance(e, tolvan.Error), e.errno, e.code)" % (support.MODULE, secret))
        as_other = {"user": 65534} if os.getuid() == 0 else {}
        # A tree under a folder others may not enter (root's home) keeps the
        # other user from the package and the file alike.
        reach = subprocess.run([sys.executable, "-c", "import os, tolvan\nos.stat(%r)" % self.folder],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, **as_other)
        if reach.returncode != 0:
            self.skipTest("the other user cannot reach the tree")
        done = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True, **as_other)
        self.assertEqual(done.stdout.split(), ["True", str(errno.EACCES), "5"], done.stderr)

    def test_errors_pickle(self):
        for error in (tolvan.Error("JpegLoad", "x.jpg", 69, "text", ("a message",)),
                      tolvan._errors.call_error("JpegLoad", "x.jpg", os.fsencode(self.path("x.jpg")), 5, "t", ())):
            back = pickle.loads(pickle.dumps(error))
            self.assertEqual((type(back), str(back), back.errno, back.messages),
                             (type(error), str(error), error.errno, error.messages))

    def test_a_warning_raises_unless_strict_is_off(self):
        cut = self.write("half.jpg", self.jpeg[:len(self.jpeg) // 2])
        with self.assertRaises(tolvan.StrictError) as caught:
            self.module.load(cut)
        self.assertEqual(caught.exception.messages, self.djpeg_messages(cut))
        self.assertEqual(caught.exception.messages, ("Premature end of JPEG file",))
        self.assertEqual(caught.exception.picture.size, (227, 149))
        for call in (lambda **strict: self.module.load_bytes(self.read("half.jpg"), **strict),
                     lambda **strict: self.module.thumbnail(cut, **strict)):
            self.assertRaises(tolvan.StrictError, call)
            self.assertEqual(call(strict=False).messages, ("Premature end of JPEG file",))
        picture = self.module.load(cut, strict=False)
        self.assertEqual(picture.messages, self.djpeg_messages(cut))
        self.assertEqual(picture.bmp, caught.exception.picture.bmp)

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
                    got = self.module.load(path, (40, 40), strict=False).messages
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
            lambda: tolvan.Picture(b"BM" + b"\0" * 40).width,   # shorter than the headers
            lambda: tolvan.Picture(b"XX" + b"\0" * 60).width,
            lambda: tolvan.Picture(self.module.load(support.SAMPLE, (10, 10)).bmp[:-1]).rows,
        ]
        for index, call in enumerate(refused):
            with self.subTest(case=index):
                self.assertRaises(ValueError, call)


if __name__ == "__main__":
    unittest.main()
