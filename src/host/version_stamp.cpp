// The module's version, stamped into the binary as text that `strings` and
// the reference host's --version find in the file itself (the module
// exports nothing but its two entry points, so the file is the only way to
// ask). TOLVAN_MODULE_VERSION may replace the release number, for the test
// that proves --version reads the module it loaded.
#include "tolvan.h"

#ifndef TOLVAN_MODULE_VERSION
#define TOLVAN_MODULE_VERSION TOLVAN_VERSION_STRING
#endif

// A module whose libjpeg could not have its profile says so in the stamp,
// so that such a build never passes for the released one.
#ifdef TOLVAN_LIBJPEG_WITHOUT_PROFILE
#define TOLVAN_LIBJPEG_BUILD "libjpeg 9f, built without its profile"
#else
#define TOLVAN_LIBJPEG_BUILD "libjpeg 9f"
#endif

// Read by tools/version_command.cpp: the marker, the version, then
// " (libjpeg 9f)", the release image/jpeg_library.h insists on, with how the
// library was built when that differs from the release.
extern "C" __attribute__((used)) const char tolvan_module_version_stamp[] =
    "@(#)TOLVAN module " TOLVAN_MODULE_VERSION " (" TOLVAN_LIBJPEG_BUILD "); "
    "this software is based in part on the work of the Independent JPEG Group";
