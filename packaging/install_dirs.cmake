# Where an installed TOLVAN lies, relative to the install prefix. The module
# goes to a private plug-in folder (lib/tolvan, or the multiarch library
# folder's tolvan/ on Debian): it is loaded by path, never by the loader's
# search for shared libraries, so it needs no SONAME and stays out of
# ldconfig's way. On Windows the DLL sits in bin/ beside the programs, where
# the Windows loader looks first.
if(WIN32)
    set(TOLVAN_INSTALL_MODULEDIR "${CMAKE_INSTALL_BINDIR}")
else()
    set(TOLVAN_INSTALL_MODULEDIR "${CMAKE_INSTALL_LIBDIR}/tolvan")
endif()
set(TOLVAN_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/TOLVAN")
set(TOLVAN_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(TOLVAN_INSTALL_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/tolvan")

# The module as seen from the programs' folder, for the reference host.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}" OR IS_ABSOLUTE "${TOLVAN_INSTALL_MODULEDIR}")
    message(FATAL_ERROR "TOLVAN installs relocatably: give CMAKE_INSTALL_BINDIR and LIBDIR relative to the prefix")
endif()
file(RELATIVE_PATH TOLVAN_MODULEDIR_FROM_BINDIR "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${TOLVAN_INSTALL_MODULEDIR}")
if(TOLVAN_MODULEDIR_FROM_BINDIR STREQUAL "")
    set(TOLVAN_MODULEDIR_FROM_BINDIR ".")
endif()
