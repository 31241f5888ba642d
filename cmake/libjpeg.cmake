# Provides the JPEG library for this build, from the pinned libjpeg 9f
# tarball (fetched and checked), in two builds:
#  - the stock build: the tarball's library, cjpeg and djpeg built unchanged
#    with its own configure at -O2 (scripts/libjpeg/build-libjpeg.sh). Its tools are
#    the reference every suite compares the module with, and its library is
#    the bench's stock floor. It is never instrumented: on Linux the system
#    gcc builds it, cross builds use their cross compiler.
#  - the module's build (scripts/libjpeg/build-libjpeg-fast.sh): the tarball's
#    library sources with TOLVAN's replacements (src/libjpeg/, see
#    docs/libjpeg-changes.md), built by the fastest way that keeps the bytes:
#    on the native, uninstrumented build clang -O2 with profile-guided
#    optimization; with sanitizers, coverage or a cross toolchain, this
#    build's own C compiler and instrumentation flags, without PGO.
# Both are kept in a cache shared by the build folders (.deps/libjpeg-builds,
# one folder per set of inputs, under a lock), so the main, sanitizer,
# Valgrind and fuzz folders build each distinct library once; each build
# folder links libjpeg (stock) and libjpeg-fast (the module's) to them.
# Defines the imported targets libjpeg_static (the module's) and
# libjpeg_stock, and LIBJPEG_CJPEG, LIBJPEG_DJPEG, LIBJPEG_SAMPLES (the stock
# tools and the tarball's sample images), LIBJPEG_STOCK_PREFIX and
# LIBJPEG_PROFILE (the PGO profile used, or empty) and LIBJPEG_WITHOUT_PROFILE
# (ON when a build that is profiled could not be).

set(TOLVAN_LIBJPEG_TARBALL "" CACHE FILEPATH "A local copy of the libjpeg 9f source tarball")
set(TOLVAN_LIBJPEG_CACHE "${CMAKE_SOURCE_DIR}/.deps/libjpeg-builds" CACHE PATH
    "Where the library builds are kept, shared by build folders")
set(_tarball "${CMAKE_SOURCE_DIR}/.deps/jpegsrc-9f.tar.gz")

# TOLVAN's files that replace files of the library, as TARBALL_FILE=OUR_FILE.
set(TOLVAN_LIBJPEG_REPLACEMENTS
    "jquant2.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jquant2.c"
    "jcdctmgr.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jcdctmgr.c"
    "jchuff.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jchuff.c")
# The SIMD routines: the DCTs and colour conversions choose them at run time
# (src/libjpeg/tolvan_simd_dispatch.c); the library's C routines stay beside
# them. Entries +=OUR_FILE are sources of our own that replace no file.
list(APPEND TOLVAN_LIBJPEG_REPLACEMENTS
    "jidctint.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jidctint.c"
    "jddctmgr.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jddctmgr.c"
    "jfdctint.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jfdctint.c"
    "jdcolor.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jdcolor.c"
    "jccolor.c=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_jccolor.c"
    "+=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_cpu_features.c"
    "+=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_simd_dispatch.c"
    "+=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_simd_sse2.c"
    "+=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_simd_avx2.c"
    "+=${CMAKE_SOURCE_DIR}/src/libjpeg/tolvan_simd_neon.c")
# Headers those sources include, as header=OUR_FILE: compiled by no entry,
# but part of what the build is keyed by, so editing one builds it again.
# Every header of src/libjpeg, so that a new kernel needs no line here.
file(GLOB _replacement_headers CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/libjpeg/*.h")
foreach(_header IN LISTS _replacement_headers)
    list(APPEND TOLVAN_LIBJPEG_REPLACEMENTS "header=${_header}")
endforeach()

set(_fetch_env "")
if(TOLVAN_LIBJPEG_TARBALL)
    set(_fetch_env "TOLVAN_LIBJPEG_TARBALL=${TOLVAN_LIBJPEG_TARBALL}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${_fetch_env} bash "${CMAKE_SOURCE_DIR}/scripts/libjpeg/fetch-libjpeg.sh" "${_tarball}"
    RESULT_VARIABLE _fetch_result)
if(NOT _fetch_result EQUAL 0)
    message(FATAL_ERROR "The libjpeg 9f source tarball could not be had (see above). "
                        "Give a local copy with -DTOLVAN_LIBJPEG_TARBALL=PATH.")
endif()

set(_host "")
if(CMAKE_CROSSCOMPILING)
    set(_host "${TOLVAN_TARGET_TRIPLET}")
endif()
find_program(FLOCK_PROGRAM flock REQUIRED)

# Runs SCRIPT TARBALL FOLDER CC HOST CFLAGS FOURTH [MORE...] to build into
# the cache folder named after KIND and the arguments, and links LINK in the
# build folder to it; sets OUT_VAR to the cache folder. (The four are named
# so that an empty one is still passed.)
function(_tolvan_cached_libjpeg out_var kind link script cc host cflags fourth)
    # Keyed by what is built, not by where the tree lies: the folder's name
    # reaches the module's debug information, which must not depend on it.
    string(REPLACE "${CMAKE_SOURCE_DIR}/" "" _key_input "${kind};${cc};${host};${cflags};${fourth};${ARGN}")
    string(SHA256 _key "${_key_input}")
    string(SUBSTRING "${_key}" 0 16 _key)
    set(_prefix "${TOLVAN_LIBJPEG_CACHE}/${kind}-${_key}")
    file(MAKE_DIRECTORY "${TOLVAN_LIBJPEG_CACHE}")
    execute_process(
        COMMAND ${FLOCK_PROGRAM} "${_prefix}.lock" bash "${CMAKE_SOURCE_DIR}/scripts/libjpeg/${script}"
                "${_tarball}" "${_prefix}" "${cc}" "${host}" "${cflags}" "${fourth}" ${ARGN}
        RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Building libjpeg 9f (${kind}) failed; logs are in ${_prefix}")
    endif()
    file(REMOVE "${CMAKE_BINARY_DIR}/${link}")
    file(CREATE_LINK "${_prefix}" "${CMAKE_BINARY_DIR}/${link}" SYMBOLIC)
    set(${out_var} "${_prefix}" PARENT_SCOPE)
endfunction()

# The stock build.
if(CMAKE_CROSSCOMPILING)
    set(_stock_cc "${CMAKE_C_COMPILER}")
else()
    find_program(TOLVAN_STOCK_CC NAMES gcc cc)
    set(_stock_cc "${TOLVAN_STOCK_CC}")
endif()
message(STATUS "libjpeg 9f, stock: ${_stock_cc} -O2")
_tolvan_cached_libjpeg(LIBJPEG_STOCK_PREFIX stock libjpeg build-libjpeg.sh
    "${_stock_cc}" "${_host}" "-O2" "")

# The module's build. The profiled one needs clang, llvm-profdata and
# clang's profile runtime (libclang-rt-14-dev on Debian, which clang does
# not bring): a program built for training links only with the runtime, so
# the check links one. Where one of them is missing on a build that would be
# profiled, the library is built without the profile, one warning line says
# so, and the module's version stamp tells it (LIBJPEG_WITHOUT_PROFILE).
find_program(TOLVAN_CLANG NAMES clang clang-14)
find_program(TOLVAN_LLVM_PROFDATA NAMES llvm-profdata llvm-profdata-14)
set(LIBJPEG_WITHOUT_PROFILE OFF)
set(_profile_missing "")
if(NOT CMAKE_CROSSCOMPILING AND NOT TOLVAN_LIBJPEG_CFLAGS)
    if(NOT TOLVAN_CLANG)
        list(APPEND _profile_missing clang)
    endif()
    if(NOT TOLVAN_LLVM_PROFDATA)
        list(APPEND _profile_missing llvm-profdata)
    endif()
    if(TOLVAN_CLANG)
        set(_probe "${CMAKE_BINARY_DIR}/CMakeFiles/tolvan-profile-runtime")
        file(MAKE_DIRECTORY "${_probe}")
        file(WRITE "${_probe}/probe.c" "int main(void) { return 0; }\n")
        execute_process(COMMAND "${TOLVAN_CLANG}" -fprofile-instr-generate "${_probe}/probe.c" -o "${_probe}/probe"
            RESULT_VARIABLE _probe_result OUTPUT_QUIET ERROR_QUIET)
        if(NOT _probe_result EQUAL 0)
            list(APPEND _profile_missing "clang's profile runtime")
        endif()
    endif()
    if(_profile_missing)
        set(LIBJPEG_WITHOUT_PROFILE ON)
        list(JOIN _profile_missing ", " _profile_missing)
        message(NOTICE "warning: libjpeg 9f is built without its profile, so the module is slower "
            "(no ${_profile_missing}; scripts/setup-packages.sh package linux-x86_64 installs them)")
    endif()
endif()
if(NOT CMAKE_CROSSCOMPILING AND NOT TOLVAN_LIBJPEG_CFLAGS AND NOT LIBJPEG_WITHOUT_PROFILE)
    set(_fast_cc "${TOLVAN_CLANG}")
    set(_fast_pgo pgo)
    set(_fast_cflags "-O2")
else()
    set(_fast_cc "${CMAKE_C_COMPILER}")
    set(_fast_pgo none)
    string(REPLACE ";" " " _fast_cflags "-O2 ${TOLVAN_LIBJPEG_CFLAGS}")
    string(STRIP "${_fast_cflags}" _fast_cflags)
endif()
message(STATUS "libjpeg 9f, the module's: ${_fast_cc} ${_fast_cflags} (PGO: ${_fast_pgo})")
# TOLVAN_LIBJPEG_FILE_CFLAGS: SOURCE=FLAGS entries, flags for single sources
# of that build (the fuzz build sets them).
set(_file_cflags "")
foreach(_entry IN LISTS TOLVAN_LIBJPEG_FILE_CFLAGS)
    list(APPEND _file_cflags "cflags:${_entry}")
endforeach()
_tolvan_cached_libjpeg(LIBJPEG_FAST_PREFIX fast libjpeg-fast build-libjpeg-fast.sh
    "${_fast_cc}" "${_host}" "${_fast_cflags}" "${LIBJPEG_STOCK_PREFIX}" "${_fast_pgo}"
    ${TOLVAN_LIBJPEG_REPLACEMENTS} ${_file_cflags})
# Editing a replacement or a build script builds the library again.
set(_configure_depends
    "${CMAKE_SOURCE_DIR}/scripts/libjpeg/build-libjpeg.sh"
    "${CMAKE_SOURCE_DIR}/scripts/libjpeg/build-libjpeg-fast.sh"
    "${CMAKE_SOURCE_DIR}/scripts/libjpeg/libjpeg-training.sh")
foreach(_r IN LISTS TOLVAN_LIBJPEG_REPLACEMENTS)
    string(REGEX REPLACE "^[^=]*=" "" _file "${_r}")
    list(APPEND _configure_depends "${_file}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_configure_depends})
set(LIBJPEG_PROFILE "")
if(_fast_pgo STREQUAL pgo)
    set(LIBJPEG_PROFILE "${LIBJPEG_FAST_PREFIX}/libjpeg.profdata")
endif()

add_library(libjpeg_static STATIC IMPORTED GLOBAL)
set_target_properties(libjpeg_static PROPERTIES
    IMPORTED_LOCATION "${LIBJPEG_FAST_PREFIX}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBJPEG_FAST_PREFIX}/include")
add_library(libjpeg_stock STATIC IMPORTED GLOBAL)
set_target_properties(libjpeg_stock PROPERTIES
    IMPORTED_LOCATION "${LIBJPEG_STOCK_PREFIX}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBJPEG_STOCK_PREFIX}/include")
set(LIBJPEG_CJPEG "${LIBJPEG_STOCK_PREFIX}/bin/cjpeg${CMAKE_EXECUTABLE_SUFFIX}")
set(LIBJPEG_DJPEG "${LIBJPEG_STOCK_PREFIX}/bin/djpeg${CMAKE_EXECUTABLE_SUFFIX}")
set(LIBJPEG_SAMPLES "${LIBJPEG_STOCK_PREFIX}/share/testimages")
