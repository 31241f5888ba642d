# The part the cross-built Linux targets share (included by aarch64.cmake
# and i386.cmake after they set TOLVAN_TARGET_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR): Debian's versioned cross compilers for that
# triplet (gcc-12; the unversioned packages of different targets conflict)
# and the cross sysroot Debian installs under /usr/TRIPLET.
set(CMAKE_SYSTEM_NAME Linux)

find_program(TOLVAN_CROSS_CC NAMES ${TOLVAN_TARGET_TRIPLET}-gcc-12 ${TOLVAN_TARGET_TRIPLET}-gcc REQUIRED)
find_program(TOLVAN_CROSS_CXX NAMES ${TOLVAN_TARGET_TRIPLET}-g++-12 ${TOLVAN_TARGET_TRIPLET}-g++ REQUIRED)
set(CMAKE_C_COMPILER "${TOLVAN_CROSS_CC}")
set(CMAKE_CXX_COMPILER "${TOLVAN_CROSS_CXX}")

# Headers and libraries from the target's sysroot only; programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVAN_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
