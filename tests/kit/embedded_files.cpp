// embedded_files.c compiled as C++: a second static copy of the kit's files
// header in the same program.
#include "embedded_files.c"
