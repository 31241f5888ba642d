"""Where the module is found: inside the package, beside it, at the
installed path, or given; a missing or broken module is an error saying
where it looked."""

import os
import shutil
import subprocess
import sys
import sysconfig
import unittest

import support
import tolvan

PACKAGE = os.path.dirname(os.path.abspath(tolvan.__file__))
REPORT = "import tolvan; print(tolvan.default_module().path); print(tolvan.load(%r, (100, 100)).width)"


class FindingTest(support.ScratchTest):
    def python(self, folder, code):
        """Runs code in a fresh interpreter that imports tolvan from folder."""
        environment = dict(os.environ, PYTHONPATH=folder, PYTHONDONTWRITEBYTECODE="1")
        environment.pop("LD_LIBRARY_PATH", None)
        return subprocess.run([sys.executable, "-c", code], cwd=self.folder, env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)

    def package_in(self, folder, module_at=None):
        """The package copied to folder/tolvan, the built module to
        folder/module_at."""
        folder = self.path(folder)
        shutil.copytree(PACKAGE, os.path.join(folder, "tolvan"), ignore=shutil.ignore_patterns("__pycache__"))
        if module_at:
            os.makedirs(os.path.dirname(os.path.join(folder, module_at)), exist_ok=True)
            shutil.copy(support.MODULE, os.path.join(folder, module_at))
        return folder

    def test_the_module_is_found_where_the_packages_put_it(self):
        multiarch = sysconfig.get_config_var("MULTIARCH")
        layouts = [("wheel", "tolvan/TOLVAN.so"),  # inside the package
                   ("tarball/lib/tolvan", "TOLVAN.so"),  # beside the package
                   ("deb/usr/lib/python3/dist-packages", "../../%s/tolvan/TOLVAN.so" % multiarch)]
        for folder, module_at in layouts:
            with self.subTest(folder=folder):
                folder = self.package_in(folder, module_at)
                done = self.python(folder, REPORT % support.SAMPLE)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.split(), [os.path.normpath(os.path.join(folder, module_at)), "86"])

    def test_without_one_beside_the_places_are_said(self):
        folder = self.package_in("alone")
        done = self.python(folder, REPORT % support.SAMPLE)
        places = tolvan.module_places()
        self.assertEqual(places[-1], "TOLVAN.so")  # the loader's search comes last
        installed = places[2]
        if os.path.isfile(installed):  # a TOLVAN package is installed here
            self.assertEqual(done.stdout.split()[0], installed, done.stderr)
        else:
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("tolvan.ModuleError: no TOLVAN module found", done.stderr)
            for place in (os.path.join(folder, "tolvan", "TOLVAN.so"), os.path.join(folder, "TOLVAN.so"), installed,
                          "TOLVAN.so"):
                self.assertIn(place, done.stderr)

    def test_a_given_module(self):
        shutil.copy(support.MODULE, self.path("TOLVAN.so"))
        os.chdir(self.folder)
        self.addCleanup(os.chdir, support.SCRATCH)
        # A name without a folder is the file in the current folder.
        self.assertEqual(tolvan.Module("TOLVAN.so").path, self.path("TOLVAN.so"))
        self.write("not-a-module.so", b"just text\n")
        for given in (self.path("missing.so"), self.path("not-a-module.so"), os.path.join(PACKAGE, tolvan._kit.KIT_FILE)):
            with self.subTest(given=given):
                with self.assertRaises(tolvan.ModuleError) as caught:
                    tolvan.Module(given)
                self.assertIn(given, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
