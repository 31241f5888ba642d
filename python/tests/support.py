"""What the Python suites share: the built module, the reference tools and
the record layout the compiler gives, all named by the build (CTest sets
the environment), and a scratch folder per test."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import tolvan

MODULE = os.environ["TOLVAN_TEST_MODULE"]          # the built TOLVAN.so
TOOL = os.environ["TOLVAN_TEST_TOOL"]              # the reference host, tolvan
LAYOUT = os.environ["TOLVAN_TEST_LAYOUT"]          # prints the C records' sizes and offsets
DJPEG = os.environ["LIBJPEG_DJPEG"]
CJPEG = os.environ["LIBJPEG_CJPEG"]
SAMPLES = os.environ["LIBJPEG_SAMPLES"]
SOURCE = os.environ["TOLVAN_SOURCE_DIR"]
SCRATCH = os.environ["TOLVAN_TEST_SCRATCH"]

SAMPLE = os.path.join(SAMPLES, "testimg.jpg")
PROGRESSIVE_SAMPLE = os.path.join(SAMPLES, "testimgp.jpg")


def module():
    return tolvan.Module(MODULE)


def run(*command):
    """Runs a reference program; its standard output, or the test fails
    with its standard error."""
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (command[0], done.returncode, done.stderr.decode()))
    return done.stdout


def header_defines(header, prefix):
    """The numeric #defines NAME value[u] of a header under include/, by
    name without the prefix."""
    with open(os.path.join(SOURCE, "include", header)) as file:
        text = file.read()
    return {name: int(value) for name, value in
            re.findall(r"^#define %s(\w+) (\d+)u?\b" % prefix, text, re.MULTILINE)}


class ScratchTest(unittest.TestCase):
    """A test with a fresh folder of its own, removed afterwards."""

    def setUp(self):
        os.makedirs(SCRATCH, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="python-", dir=SCRATCH)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as file:
            file.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()


def tool_thumbnail(folder, path, box, enlarge=True):
    """The bytes of the reference host's `tolvan thumb --format bmp` of path."""
    command = [TOOL, "-q", "thumb", "--format", "bmp", "--size", "%dx%d" % box, "-o", folder]
    run(*(command + ([] if enlarge else ["--no-enlarge"]) + [path]))
    with open(os.path.join(folder, os.path.splitext(os.path.basename(path))[0] + ".bmp"), "rb") as file:
        return file.read()
