// embedded_kit_c.c compiled as C++: a second static copy of the whole kit
// in the same program.
#include "embedded_kit_c.c"
