# 64-bit ARM Linux (TOLVAN.so for aarch64), cross-built with gcc-12 and run
# under qemu-user with the cross sysroot as its library prefix:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64.cmake
# (scripts/tools/build-target.sh aarch64 does this.) The suites put the same
# emulator in front of every target program they start, since qemu-user
# does not follow exec; no binfmt_misc registration is needed.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The GNU target triplet; also the --host for libjpeg's configure.
set(TOLVAN_TARGET_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

# Only running the programs needs qemu-user: the packages are built without.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TOLVAN_QEMU NAMES qemu-aarch64)
    if(TOLVAN_QEMU)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVAN_QEMU};-L;/usr/${TOLVAN_TARGET_TRIPLET}")
    endif()
endif()
