# The part the Windows targets share (included by win32.cmake and
# win64.cmake after they set TOLVAN_TARGET_TRIPLET, CMAKE_SYSTEM_PROCESSOR
# and TOLVAN_WINE_LOADER): Debian's mingw-w64 compilers for that triplet,
# tests run under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
#
# The posix thread model is preferred because the test host uses std::thread;
# the win32 model has no std::thread in GCC 12. Everything links statically so
# the DLL and the test programs need no libgcc, libstdc++ or winpthread DLL
# beside them: only system DLLs (KERNEL32, msvcrt, ...) are imported.

set(CMAKE_SYSTEM_NAME Windows)

# Prefer the posix thread model variants; fall back to the default names.
find_program(TOLVAN_MINGW_CC NAMES ${TOLVAN_TARGET_TRIPLET}-gcc-posix ${TOLVAN_TARGET_TRIPLET}-gcc REQUIRED)
find_program(TOLVAN_MINGW_CXX NAMES ${TOLVAN_TARGET_TRIPLET}-g++-posix ${TOLVAN_TARGET_TRIPLET}-g++ REQUIRED)
find_program(TOLVAN_MINGW_RC NAMES ${TOLVAN_TARGET_TRIPLET}-windres)

set(CMAKE_C_COMPILER "${TOLVAN_MINGW_CC}")
set(CMAKE_CXX_COMPILER "${TOLVAN_MINGW_CXX}")
if(TOLVAN_MINGW_RC)
    set(CMAKE_RC_COMPILER "${TOLVAN_MINGW_RC}")
endif()

# Headers and libraries come from the mingw sysroot only; programs (code
# generators and the like) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVAN_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and gtest_discover_tests) run the .exe files through Wine; its
# environment (prefix of the target's own, no debug output, no prompts)
# comes from scripts/lib/wine-env.sh, sourced before ctest. Another emulator can
# be given with -DCMAKE_CROSSCOMPILING_EMULATOR=...
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(TOLVAN_WINE NAMES ${TOLVAN_WINE_LOADER} PATHS /usr/lib/wine)
    if(TOLVAN_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${TOLVAN_WINE}")
    endif()
endif()
