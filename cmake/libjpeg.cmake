# Provides the JPEG library for this build: the pinned libjpeg 9f tarball
# fetched and checked, then built with its own configure by the same C
# compiler and instrumentation flags as this build, into the build folder.
# Defines the imported target libjpeg_static and LIBJPEG_CJPEG,
# LIBJPEG_DJPEG and LIBJPEG_SAMPLES (its sample images).

set(TOLVAN_LIBJPEG_TARBALL "" CACHE FILEPATH "A local copy of the libjpeg 9f source tarball")
set(LIBJPEG_PREFIX "${CMAKE_BINARY_DIR}/libjpeg")
set(_tarball "${CMAKE_SOURCE_DIR}/.deps/jpegsrc-9f.tar.gz")

set(_fetch_env "")
if(TOLVAN_LIBJPEG_TARBALL)
    set(_fetch_env "TOLVAN_LIBJPEG_TARBALL=${TOLVAN_LIBJPEG_TARBALL}")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${_fetch_env} bash "${CMAKE_SOURCE_DIR}/scripts/fetch-libjpeg.sh" "${_tarball}"
    RESULT_VARIABLE _fetch_result)
if(NOT _fetch_result EQUAL 0)
    message(FATAL_ERROR "The libjpeg 9f source tarball could not be had (see above). "
                        "Give a local copy with -DTOLVAN_LIBJPEG_TARBALL=PATH.")
endif()

set(_host "")
if(CMAKE_CROSSCOMPILING)
    set(_host "${TOLVAN_TARGET_TRIPLET}")
endif()
string(REPLACE ";" " " _lib_cflags "-O2 ${TOLVAN_LIBJPEG_CFLAGS}")
string(STRIP "${_lib_cflags}" _lib_cflags)
message(STATUS "Building libjpeg 9f into ${LIBJPEG_PREFIX} (CFLAGS: ${_lib_cflags})")
execute_process(
    COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/build-libjpeg.sh" "${_tarball}" "${LIBJPEG_PREFIX}"
            "${CMAKE_C_COMPILER}" "${_host}" "${_lib_cflags}" "${TOLVAN_LIBJPEG_LDFLAGS}"
    RESULT_VARIABLE _build_result)
if(NOT _build_result EQUAL 0)
    message(FATAL_ERROR "Building libjpeg 9f failed; logs are in ${LIBJPEG_PREFIX}")
endif()

add_library(libjpeg_static STATIC IMPORTED GLOBAL)
set_target_properties(libjpeg_static PROPERTIES
    IMPORTED_LOCATION "${LIBJPEG_PREFIX}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${LIBJPEG_PREFIX}/include")
set(LIBJPEG_CJPEG "${LIBJPEG_PREFIX}/bin/cjpeg${CMAKE_EXECUTABLE_SUFFIX}")
set(LIBJPEG_DJPEG "${LIBJPEG_PREFIX}/bin/djpeg${CMAKE_EXECUTABLE_SUFFIX}")
set(LIBJPEG_SAMPLES "${LIBJPEG_PREFIX}/share/testimages")
