/* A host built from an installed TOLVAN: loads a JPEG fitted to 100x100
 * and saves that picture as a JPEG.
 *   package_host IN.jpg OUT.jpg
 * It finds the module through the kit's search (the installed module's
 * path is compiled in by the CMake package, or given from pkg-config).
 * Built with PACKAGE_HOST_LINKED (linked_host, Windows), it calls the entry
 * points linked through the import library made from the module's .def,
 * whose names (decorated on 32-bit Windows: _JpegLoad@40, _JpegSave@24)
 * must reach the DLL's undecorated exports. */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    TolvanModule module;
    HostVar picture = {NULL, 0};
    uint8_t rc;
    if (argc != 3) {
        fprintf(stderr, "usage: package_host IN.jpg OUT.jpg\n");
        return 2;
    }
#ifdef PACKAGE_HOST_LINKED
    tolvan_module_linked(&module, JpegLoad, JpegSave);
    printf("module: linked\n");
#else
    if (!tolvan_module_find(&module, NULL)) {
        fprintf(stderr, "package_host: %s\n", module.error);
        return 1;
    }
    printf("module: %s\n", module.path);
#endif
    rc = tolvan_load(&module, tolvan_heap_host(), argv[1], &picture, 100, 100);
    if (rc != TOLVAN_OK) {
        fprintf(stderr, "JpegLoad: %s\n", tolvan_load_result_text(rc));
        tolvan_module_close(&module);
        return 1;
    }
    printf("loaded %ux%u\n", (unsigned)tolvan_picture_width(&picture), (unsigned)tolvan_picture_height(&picture));
    rc = tolvan_save(&module, tolvan_heap_host(), argv[2], &picture);
    if (rc != TOLVAN_OK) {
        fprintf(stderr, "JpegSave: %s\n", tolvan_save_result_text(rc));
    }
    tolvan_heap_release(picture.data, picture.length);
    tolvan_module_close(&module);
    return rc == TOLVAN_OK ? 0 : 1;
}
