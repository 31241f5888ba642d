// embedded_image.c compiled as C++: a second static copy of the kit's image
// header in the same program.
#include "embedded_image.c"
