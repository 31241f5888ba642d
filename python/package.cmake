# The Python package as every package ships it: the files of python/tolvan
# and the host kit compiled as a small shared library beside them
# (tolvan_kit.so, tolvan_kit.dll: no "lib" prefix, since the package loads
# it by path, never by the loader's search), which the package calls
# through ctypes for every rule it applies. Staged in python/tolvan of the
# build folder, so the suites import what the packages install.
set(TOLVAN_PYTHON_STAGE ${CMAKE_BINARY_DIR}/python/tolvan)
file(GLOB _tolvan_python_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/tolvan/*.py)
foreach(_file ${_tolvan_python_files} ${CMAKE_SOURCE_DIR}/python/tolvan/py.typed)
    get_filename_component(_name ${_file} NAME)
    configure_file(${_file} ${TOLVAN_PYTHON_STAGE}/${_name} COPYONLY)
endforeach()

add_library(tolvan_kit SHARED ${CMAKE_SOURCE_DIR}/kit/tolvan_host.c)
target_include_directories(tolvan_kit PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(tolvan_kit PRIVATE ${CMAKE_DL_LIBS})
target_compile_options(tolvan_kit PRIVATE ${TOLVAN_WARNINGS})
set_target_properties(tolvan_kit PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${TOLVAN_PYTHON_STAGE} RUNTIME_OUTPUT_DIRECTORY ${TOLVAN_PYTHON_STAGE}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python)
if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    # ctypes looks functions up by their plain names; the heap's services
    # are __stdcall there, which the linker would export as NAME@N.
    target_link_options(tolvan_kit PRIVATE -Wl,--kill-at)
endif()
