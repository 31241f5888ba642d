"""The package hands the kit its records through ctypes and names the
interface's numbers: each record's size and field offsets are held to
what the compiler makes of the headers, each number to its #define."""

import ctypes
import unittest

import support
import tolvan
from tolvan import _kit


class KitTest(unittest.TestCase):
    def test_records_are_laid_out_as_the_headers(self):
        compiled = dict(line.rsplit(" ", 1) for line in support.run(support.LAYOUT).decode().splitlines())
        for record in _kit.RECORDS:
            name = record.__name__
            with self.subTest(record=name):
                self.assertEqual(ctypes.sizeof(record), int(compiled[name]))
                fields = [field[0] for field in record._fields_]
                self.assertEqual(fields, [key.split(".")[1] for key in compiled if key.startswith(name + ".")])
                for field in fields:
                    self.assertEqual(getattr(record, field).offset, int(compiled[name + "." + field]), field)

    def test_numbers_are_the_headers(self):
        module = support.header_defines("tolvan.h", "TOLVAN_")
        for name in ("OK", "LOAD_CANNOT_OPEN", "LOAD_LIBRARY_FAILED", "SAVE_LIBRARY_FAILED", "SAVE_CANNOT_CREATE",
                     "SAVE_REJECTED", "BAD_SIGNATURE", "NO_MEMORY"):
            self.assertEqual(getattr(tolvan, name), module[name], name)
        kit = support.header_defines("tolvan_host_core.h", "TOLVAN_HOST_")
        for ours, theirs in [("NAME_TOO_LONG", "NAME_TOO_LONG"), ("KIT_NO_MEMORY", "NO_MEMORY"),
                             ("NO_MODULE", "NO_MODULE"), ("NOT_REPLACED", "NOT_REPLACED"),
                             ("NO_TEMPORARY", "NO_TEMPORARY"), ("PROTECTED_LINK", "PROTECTED_LINK"),
                             ("COPY_FAILED", "COPY_FAILED")]:
            self.assertEqual(getattr(tolvan, ours), kit[theirs], ours)
        for name in ("NAME_MAX", "PATH_MAX", "ERROR_MAX"):
            self.assertEqual(getattr(tolvan._results if name == "NAME_MAX" else _kit, name), kit[name], name)
        for name in ("PLACE_FILE", "PLACE_SEARCH"):
            self.assertEqual(getattr(_kit, name), kit[name], name)
        thumb = support.header_defines("tolvan_host_image.h", "TOLVAN_THUMB_")
        for name in ("IGNORE_ORIENTATION", "CROP", "FINEST", "FAST", "NO_ENLARGE"):
            self.assertEqual(getattr(_kit, "THUMB_" + name), thumb[name], name)

    def test_code_texts_are_the_kits_and_codes_are_bytes(self):
        self.assertEqual(tolvan.load_result_text(5), "no file name, or the input file cannot be opened")
        self.assertEqual(tolvan.save_result_text(5)[:27], "the JPEG library failed whi")
        for code in (-1, 256, 1.0, True):
            with self.subTest(code=code), self.assertRaises(ValueError):
                tolvan.load_result_text(code)


if __name__ == "__main__":
    unittest.main()
