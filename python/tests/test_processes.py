"""Pictures travel between processes as their bytes, while each process
opens its own module: a multiprocessing pool loads, thumbnails and saves
what one process does, and the Dask example of docs/python.md, run on a
local cluster of two worker processes, writes the thumbnails one process
makes."""

import multiprocessing
import os
import pickle
import shutil
import subprocess
import sys
import unittest

import support
import tolvan

try:
    import distributed
except ImportError:
    distributed = None


def _in_worker(path):
    tolvan.use_module(support.MODULE)
    return os.getpid(), tolvan.load(path, (100, 100)), tolvan.thumbnail(path, (64, 64))


def _saved_in_worker(picture):
    tolvan.use_module(support.MODULE)
    return tolvan.save_bytes(picture)


class ProcessTest(support.ScratchTest):
    def setUp(self):
        super().setUp()
        self.module = support.module()

    def test_pictures_pickle_as_their_bytes_and_modules_do_not(self):
        picture = self.module.load(support.SAMPLE, (50, 50))
        picture.messages = ("a message",)
        back = pickle.loads(pickle.dumps(picture))
        self.assertEqual((back.bmp, back.messages), (picture.bmp, picture.messages))
        with self.assertRaises(TypeError) as caught:
            pickle.dumps(self.module)
        self.assertIn("each process opens its own", str(caught.exception))

    def test_a_pool_gives_what_one_process_gives(self):
        paths = [support.SAMPLE, support.PROGRESSIVE_SAMPLE] * 2
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            made = pool.map(_in_worker, paths)
            saved = pool.map(_saved_in_worker, [self.module.thumbnail(path, (64, 64)) for path in paths])
        self.assertNotIn(os.getpid(), [pid for pid, _, _ in made])
        for path, (_, picture, thumb), jpeg in zip(paths, made, saved):
            self.assertEqual(picture.bmp, self.module.load(path, (100, 100)).bmp)
            self.assertEqual(thumb.bmp, self.module.thumbnail(path, (64, 64)).bmp)
            self.assertEqual(jpeg, self.module.save_bytes(thumb))

    @unittest.skipIf(distributed is None, "Dask's distributed scheduler (python3-distributed) is not installed")
    def test_the_documented_dask_example_on_two_worker_processes(self):
        support.run("bash", os.path.join(support.SOURCE, "examples", "doc-examples.sh"), self.folder,
                    support.SOURCE)
        photos = self.path("photos")
        os.makedirs(os.path.join(photos, "2026", "summer"))
        shutil.copy(support.SAMPLE, os.path.join(photos, "sample.jpg"))
        shutil.copy(support.PROGRESSIVE_SAMPLE, os.path.join(photos, "2026", "progressive.JPG"))
        small = self.module.thumbnail(support.SAMPLE, (120, 0))
        self.module.save(os.path.join(photos, "2026", "summer", "small.jpeg"), small)
        with open(os.path.join(photos, "2026", "notes.txt"), "w") as file:
            file.write("not a photo\n")
        # The package with the module beside it, as the tarballs lay them out.
        shutil.copytree(os.path.dirname(tolvan.__file__), self.path("lib/tolvan"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        shutil.copy(support.MODULE, self.path("lib/TOLVAN.so"))
        environment = dict(os.environ, PYTHONPATH=self.path("lib"))
        done = subprocess.run([sys.executable, self.path("dask_thumbnails.py"), photos, self.path("thumbs")],
                              cwd=self.folder, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True, timeout=100)
        self.assertEqual(done.returncode, 0, done.stderr)
        made = sorted(os.path.relpath(os.path.join(folder, name), self.path("thumbs"))
                      for folder, _, names in os.walk(self.path("thumbs")) for name in names)
        self.assertEqual(made, ["2026/progressive.bmp", "2026/summer/small.bmp", "sample.bmp"])
        for name, photo in [("sample.bmp", "sample.jpg"), ("2026/progressive.bmp", "2026/progressive.JPG"),
                            ("2026/summer/small.bmp", "2026/summer/small.jpeg")]:
            with open(os.path.join(self.path("thumbs"), name), "rb") as file:
                self.assertEqual(file.read(), self.module.thumbnail(os.path.join(photos, photo)).bmp, name)


if __name__ == "__main__":
    unittest.main()
