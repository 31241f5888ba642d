# 64-bit Windows (TOLVAN.dll for x86-64), built with mingw-w64 and run
# under 64-bit Wine in a 64-bit prefix of its own:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/win64.cmake
# (scripts/tools/build-target.sh win64 does this.)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
# The GNU target triplet; also the --host for libjpeg's configure.
set(TOLVAN_TARGET_TRIPLET x86_64-w64-mingw32)
set(TOLVAN_WINE_LOADER wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
