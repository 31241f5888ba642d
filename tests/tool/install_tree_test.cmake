# Installs the build into a fresh prefix and runs the installed tolvan with
# no --module: it must find the module in the prefix's module folder and
# write what the built tolvan writes; with that module gone it must say
# where it looked (in the platform's own path form: on Windows with '\').
# Arguments: BUILD_DIR PREFIX BINDIR LIBDIR INCLUDEDIR TOOL MODULE
# BUILT_TOOL SAMPLE [EMULATOR].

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

file(REMOVE "${PREFIX}/${LIBDIR}/${MODULE}")
execute_process(COMMAND ${EMULATOR} "${installed_tool}" load "${SAMPLE}" "${work}/none.bmp"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
get_filename_component(module_folder "${LIBDIR}" NAME)
if(result EQUAL 0 OR NOT errors MATCHES "no module found" OR NOT errors MATCHES "${module_folder}[/\\\\]${MODULE}")
    fail("without its module the installed tolvan should fail and say where it looked; it said (${result}):\n${errors}")
endif()
message(STATUS "install tree: ${installed_tool} found ${LIBDIR}/${MODULE} and wrote what the built tolvan writes")
