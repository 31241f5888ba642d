# Colour management through Little CMS (Debian's liblcms2-dev), for the
# reference host's thumbnails and their tests: wanted in the native build,
# where its absence is an error rather than a quiet loss; the cross builds
# have no Little CMS for their targets and leave colours as stored, which
# tolvan says (--help, the thumb report line). Gives PkgConfig::LCMS2.
if(CMAKE_CROSSCOMPILING)
    set(_tolvan_colour_default OFF)
else()
    set(_tolvan_colour_default ON)
endif()
option(TOLVAN_COLOUR_MANAGEMENT "tolvan thumb applies embedded colour profiles with Little CMS"
    ${_tolvan_colour_default})
if(TOLVAN_COLOUR_MANAGEMENT)
    find_package(PkgConfig)
    if(PkgConfig_FOUND)
        pkg_check_modules(LCMS2 IMPORTED_TARGET GLOBAL lcms2)
    endif()
    if(NOT LCMS2_FOUND)
        message(FATAL_ERROR "Little CMS (lcms2) not found: install liblcms2-dev (scripts/setup-packages.sh), "
            "or configure with -DTOLVAN_COLOUR_MANAGEMENT=OFF to build tolvan without colour management")
    endif()
endif()
