# 32-bit Linux (TOLVAN.so for i386), cross-built with Debian's
# i686-linux-gnu gcc-12 and run natively on an x86-64 machine (its i386
# libc and libstdc++ installed):
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386.cmake
# (scripts/tools/build-target.sh i386 does this.) A cross build rather than -m32,
# so libjpeg's own configure gets the target compiler and GoogleTest is
# built for the target from /usr/src/googletest.
set(CMAKE_SYSTEM_PROCESSOR i686)
# The GNU target triplet; also the --host for libjpeg's configure.
set(TOLVAN_TARGET_TRIPLET i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
