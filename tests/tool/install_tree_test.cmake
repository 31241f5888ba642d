# Installs the build into a fresh prefix and runs the installed tolvan with
# no --module: it must find the module in the prefix's module folder and
# write what the built tolvan writes, and --version must show that module's
# path resolved; with that module gone it must say where it looked (in the
# platform's own path form: on Windows with '\'). The install's
# tolvan_installed.h must name the installed module, and with TYPED_README
# (the README's extracted examples) its typed.sh must build the C host
# against the prefix as typed, which must load that module.
# Arguments: BUILD_DIR PREFIX BINDIR LIBDIR INCLUDEDIR PKGCONFIGDIR TOOL
# MODULE BUILT_TOOL SAMPLE [TYPED_README] [EMULATOR].

function(fail what)
    message(FATAL_ERROR "install tree: ${what}")
endfunction()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    fail("cmake --install failed:\n${output}")
endif()
foreach(installed "${BINDIR}/${TOOL}" "${LIBDIR}/${MODULE}" "${INCLUDEDIR}/tolvan.h")
    if(NOT EXISTS "${PREFIX}/${installed}")
        fail("${installed} is not installed")
    endif()
endforeach()

set(installed_tool "${PREFIX}/${BINDIR}/${TOOL}")
set(work "${PREFIX}/work")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND ${EMULATOR} "${installed_tool}" load --max 100x100 "${SAMPLE}" "${work}/installed.bmp"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    fail("the installed tolvan failed (${result}):\n${output}${errors}")
endif()
execute_process(COMMAND ${EMULATOR} "${BUILT_TOOL}" load --max 100x100 "${SAMPLE}" "${work}/built.bmp"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    fail("the built tolvan failed (${result}):\n${errors}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${work}/installed.bmp" "${work}/built.bmp"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    fail("the installed tolvan wrote another picture than the built one")
endif()

set(installed_module "${PREFIX}/${LIBDIR}/${MODULE}")
file(READ "${PREFIX}/${INCLUDEDIR}/tolvan_installed.h" installed_header)
string(FIND "${installed_header}" "#define TOLVAN_HOST_INSTALLED_MODULE \"${installed_module}\"\n" at)
if(at EQUAL -1)
    fail("tolvan_installed.h does not name ${installed_module}:\n${installed_header}")
endif()
if(NOT MODULE MATCHES "[.]dll$")
    execute_process(COMMAND ${EMULATOR} "${installed_tool}" --version
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(FIND "${output}" "(${installed_module})\n" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
        fail("the installed tolvan --version should show ${installed_module}; it said (${result}):\n${output}${errors}")
    endif()
endif()
if(TYPED_README)
    set(typed "${work}/typed")
    file(MAKE_DIRECTORY "${typed}")
    file(COPY "${TYPED_README}/host.c" DESTINATION "${typed}")
    configure_file("${SAMPLE}" "${typed}/photo.jpg" COPYONLY)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR
            "PKG_CONFIG_PATH=${PREFIX}/${PKGCONFIGDIR}" sh -e "${TYPED_README}/typed.sh"
        WORKING_DIRECTORY "${typed}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(FIND "${output}" "module: ${installed_module}\n" at)
    if(NOT result EQUAL 0 OR at EQUAL -1)
        fail("the README's typed.sh against the prefix should build a host that loads ${installed_module}; "
             "it said (${result}):\n${output}${errors}")
    endif()
endif()

file(REMOVE "${installed_module}")
execute_process(COMMAND ${EMULATOR} "${installed_tool}" load "${SAMPLE}" "${work}/none.bmp"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
get_filename_component(module_folder "${LIBDIR}" NAME)
if(result EQUAL 0 OR NOT errors MATCHES "no module found" OR NOT errors MATCHES "${module_folder}[/\\\\]${MODULE}")
    fail("without its module the installed tolvan should fail and say where it looked; it said (${result}):\n${errors}")
endif()
message(STATUS "install tree: ${installed_tool} found ${LIBDIR}/${MODULE} and wrote what the built tolvan writes")
