# What a release installs and how build systems find it: the module in its
# plug-in folder (packaging/install_dirs.cmake), the reference host, both
# headers, a relocatable CMake package and pkg-config file, the manual page
# and the documents; on Windows also the DLL's version resource and the
# import library made from the .def.
include(CMakePackageConfigHelpers)

if(WIN32)
    enable_language(RC)
    configure_file(${CMAKE_SOURCE_DIR}/src/host/TOLVAN.rc.in ${CMAKE_BINARY_DIR}/TOLVAN.rc @ONLY)
    target_sources(TOLVAN PRIVATE ${CMAKE_BINARY_DIR}/TOLVAN.rc)

    # The import library: a host linked against it calls the entry points
    # by the .def's names (_JpegLoad@40 and _JpegSave@24 on 32-bit Windows),
    # which it maps to the DLL's undecorated exports.
    set(_tolvan_kill_at "")
    if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(_tolvan_kill_at --kill-at)
    endif()
    find_program(TOLVAN_DLLTOOL NAMES ${TOLVAN_TARGET_TRIPLET}-dlltool dlltool REQUIRED)
    set(TOLVAN_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/libTOLVAN.dll.a)
    # dlltool names the archive's members after the output path, so it is
    # given the bare name, the same in every build folder.
    add_custom_command(OUTPUT ${TOLVAN_IMPORT_LIBRARY}
        COMMAND ${TOLVAN_DLLTOOL} --input-def ${TOLVAN_MODULE_DEF} --dllname TOLVAN.dll
            ${_tolvan_kill_at} --output-lib libTOLVAN.dll.a
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DEPENDS ${TOLVAN_MODULE_DEF}
        COMMENT "Making the import library of TOLVAN.dll")
    add_custom_target(TOLVAN_import_library ALL DEPENDS ${TOLVAN_IMPORT_LIBRARY})
    install(FILES ${TOLVAN_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${TOLVAN_MODULE_DEF} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME TOLVAN.def)
endif()

install(TARGETS TOLVAN LIBRARY DESTINATION ${TOLVAN_INSTALL_MODULEDIR} RUNTIME DESTINATION ${TOLVAN_INSTALL_MODULEDIR})
install(FILES include/tolvan.h include/tolvan_host.h include/tolvan_host_core.h include/tolvan_host_files.h
    include/tolvan_host_image.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The Python module with the kit library it calls, beside the module it
# loads (the Debian packages move it to Python's own folder, in
# python3-tolvan).
install(DIRECTORY python/tolvan DESTINATION ${TOLVAN_INSTALL_MODULEDIR} FILES_MATCHING PATTERN "*.py"
    PATTERN py.typed PATTERN __pycache__ EXCLUDE)
install(FILES $<TARGET_FILE:tolvan_kit> DESTINATION ${TOLVAN_INSTALL_MODULEDIR}/tolvan)

# The CMake package: TOLVAN::headers, TOLVAN::module, TOLVAN::tolvan.
set(TOLVAN_MODULE_FILE_NAME "TOLVAN${CMAKE_SHARED_MODULE_SUFFIX}")
if(WIN32)
    set(TOLVAN_MODULE_FILE_NAME "TOLVAN.dll")
endif()
set(TOLVAN_TOOL_FILE_NAME "tolvan${CMAKE_EXECUTABLE_SUFFIX}")
configure_package_config_file(packaging/TOLVANConfig.cmake.in ${CMAKE_BINARY_DIR}/packaging/TOLVANConfig.cmake
    INSTALL_DESTINATION ${TOLVAN_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR TOLVAN_INSTALL_MODULEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/TOLVANConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/TOLVANConfig.cmake ${CMAKE_BINARY_DIR}/packaging/TOLVANConfigVersion.cmake
    DESTINATION ${TOLVAN_INSTALL_CMAKEDIR})

# An installed tree finds its prefix from where its files lie, so a tarball
# works wherever it is unpacked; a system package (TOLVAN_FIXED_PREFIX, the
# .deb) names plain absolute paths under CMAKE_INSTALL_PREFIX instead, in the
# pkg-config file and the manual page.
option(TOLVAN_FIXED_PREFIX "tolvan.pc and the manual page name absolute paths under CMAKE_INSTALL_PREFIX" OFF)
# A package made to be unpacked anywhere (the tarball, the zips) cannot know
# the module's absolute path until pkg-config reads where tolvan.pc lies.
option(TOLVAN_RELOCATABLE "Install no header holding the module's path; tolvan.pc gives it quoted in Cflags" OFF)

# pkg-config: the installed module's path reaches the kit's search
# (TOLVAN_HOST_INSTALLED_MODULE). A string cannot pass a shell's word
# splitting, so that `cc host.c $(pkg-config --cflags --libs tolvan)` works
# as typed an install writes the path into tolvan_installed.h, for the
# prefix it installs to (DESTDIR aside), and the flags ask the kit to read
# it. A relocatable install has no such file: its flags carry the path
# quoted, for make, CMake and meson, which unquote it.
if(TOLVAN_RELOCATABLE)
    set(TOLVAN_PKGCONFIG_CFLAGS "-I\${includedir} -DTOLVAN_HOST_INSTALLED_MODULE=\\\"\${module}\\\"")
else()
    set(TOLVAN_PKGCONFIG_CFLAGS "-I\${includedir} -DTOLVAN_HOST_INSTALLED_HEADER")
    configure_file(packaging/installed_header.cmake.in ${CMAKE_BINARY_DIR}/packaging/installed_header.cmake @ONLY)
    install(SCRIPT ${CMAKE_BINARY_DIR}/packaging/installed_header.cmake)
endif()
if(TOLVAN_FIXED_PREFIX)
    set(TOLVAN_PKGCONFIG_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH _tolvan_prefix_from_pc "/prefix/${TOLVAN_INSTALL_PKGCONFIGDIR}" "/prefix")
    string(REGEX REPLACE "/$" "" _tolvan_prefix_from_pc "${_tolvan_prefix_from_pc}")
    set(TOLVAN_PKGCONFIG_PREFIX "\${pcfiledir}/${_tolvan_prefix_from_pc}")
endif()
set(TOLVAN_PKGCONFIG_LIBS "")
if(CMAKE_DL_LIBS)
    set(TOLVAN_PKGCONFIG_LIBS "-l${CMAKE_DL_LIBS}")
endif()
configure_file(packaging/tolvan.pc.in ${CMAKE_BINARY_DIR}/packaging/tolvan.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolvan.pc DESTINATION ${TOLVAN_INSTALL_PKGCONFIGDIR})

# The manual page names the module the installed tolvan loads and the
# notices' file as this install lays them out (hyphens escaped for roff).
set(TOLVAN_MAN_MODULE "${TOLVAN_MODULEDIR_FROM_BINDIR}/${TOLVAN_MODULE_FILE_NAME}")
if(TOLVAN_FIXED_PREFIX)
    set(TOLVAN_MAN_MODULE_INSTALLED
        ", that is \\fI${CMAKE_INSTALL_PREFIX}/${TOLVAN_INSTALL_MODULEDIR}/${TOLVAN_MODULE_FILE_NAME}\\fR")
    set(TOLVAN_MAN_NOTICES "\\fI${CMAKE_INSTALL_PREFIX}/${TOLVAN_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES.txt\\fR")
else()
    set(TOLVAN_MAN_MODULE_INSTALLED "")
    set(TOLVAN_MAN_NOTICES "\\fI${TOLVAN_INSTALL_DOCDIR}/THIRD-PARTY-NOTICES.txt\\fR under the install prefix")
endif()
foreach(_text TOLVAN_MAN_MODULE TOLVAN_MAN_MODULE_INSTALLED TOLVAN_MAN_NOTICES)
    string(REPLACE "-" "\\-" ${_text} "${${_text}}")
endforeach()
configure_file(packaging/tolvan.1.in ${CMAKE_BINARY_DIR}/packaging/tolvan.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolvan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE CHANGELOG.md packaging/THIRD-PARTY-NOTICES.txt DESTINATION ${TOLVAN_INSTALL_DOCDIR})
