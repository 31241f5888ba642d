/* A Windows host linked against TOLVAN.dll through the import library made
 * from the module's .def: the decorated names it calls (_JpegLoad@40,
 * _JpegSave@24) must reach the DLL's undecorated exports.
 *   linked_host IN.jpg OUT.jpg */
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    TolvanModule module;
    HostVar picture = {NULL, 0};
    uint8_t rc;
    if (argc != 3) {
        fprintf(stderr, "usage: linked_host IN.jpg OUT.jpg\n");
        return 2;
    }
    tolvan_module_linked(&module, JpegLoad, JpegSave);
    rc = tolvan_load(&module, tolvan_heap_host(), argv[1], &picture, 100, 100);
    if (rc != TOLVAN_OK) {
        fprintf(stderr, "JpegLoad: %s\n", tolvan_load_result_text(rc));
        return 1;
    }
    printf("linked: loaded %ux%u\n", (unsigned)tolvan_picture_width(&picture), (unsigned)tolvan_picture_height(&picture));
    rc = tolvan_save(&module, tolvan_heap_host(), argv[2], &picture);
    tolvan_heap_release(picture.data, picture.length);
    return rc == TOLVAN_OK ? 0 : 1;
}
