# 32-bit Windows (TOLVAN.dll for x86, __stdcall entry points), built with
# mingw-w64 and run under Wine in a 32-bit prefix:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/win32.cmake
# (scripts/tools/build-target.sh win32 does this.)
set(CMAKE_SYSTEM_PROCESSOR x86)
# The GNU target triplet; also the --host for libjpeg's configure.
set(TOLVAN_TARGET_TRIPLET i686-w64-mingw32)
set(TOLVAN_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
