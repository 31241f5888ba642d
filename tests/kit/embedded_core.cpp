// embedded_core.c compiled as C++: a second static copy of the kit's core
// header in the same program.
#include "embedded_core.c"
