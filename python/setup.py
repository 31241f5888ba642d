"""The wheel is a platform wheel for every Python 3 (py3-none-PLATFORM):
it carries machine code (the kit library and the module), but nothing
built against Python, since ctypes loads them. PLATFORM comes from
TOLVAN_WHEEL_PLATFORM, which scripts/package.sh works out from the
libraries themselves; the rest of the metadata is in pyproject.toml."""

import os

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class MachineCode(Distribution):
    """Files laid out as a platform wheel's (at its root, as platlib)."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        platform = os.environ.get("TOLVAN_WHEEL_PLATFORM")
        if not platform:
            raise SystemExit("setup.py: set TOLVAN_WHEEL_PLATFORM (scripts/package.sh does)")
        return "py3", "none", platform


setup(distclass=MachineCode, cmdclass={"bdist_wheel": PlatformWheel})
