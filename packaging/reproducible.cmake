# The same bytes from the same commit wherever the tree is cloned: the
# source and build folders are written into objects (debug information,
# __FILE__) as fixed names, and Windows binaries carry no link time. The
# package script takes times from the last commit (SOURCE_DATE_EPOCH).
add_compile_options(
    "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=tolvan/"
    "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=tolvan-build/")
if(WIN32)
    add_link_options(-Wl,--no-insert-timestamp)
endif()
