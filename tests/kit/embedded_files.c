/* A library embedding the kit's files header alone, statically (its core
 * with it): the JPEG's bytes loaded from memory through a private file of
 * this copy's own table. Compiled as C here and as C++ by
 * embedded_files.cpp. */
#define TOLVAN_HOST_FILES_STATIC
#include "tolvan_host_files.h"

#include <stdio.h>
#include <stdlib.h>

#include "embedded_kit.h"

#ifdef __cplusplus
#define EMBEDDED_FILES_LOAD embedded_files_cxx_load
#else
#define EMBEDDED_FILES_LOAD embedded_files_c_load
#endif

EmbeddedKitLoad EMBEDDED_FILES_LOAD(const char *module_path, const char *jpeg, uint32_t max_width, uint32_t max_height)
{
    EmbeddedKitLoad result = {NULL, 0, 0, 0, 0, 0};
    TolvanModule module;
    HostVar picture = {NULL, 0};
    unsigned char *bytes = (unsigned char *)malloc(1u << 20);
    size_t size = 0;
    uint32_t x;
    FILE *file = fopen(jpeg, "rb");
    result.heap_host = tolvan_heap_host();
    if (file != NULL && bytes != NULL) {
        size = fread(bytes, 1, 1u << 20, file);
    }
    if (file != NULL) {
        fclose(file);
    }
    result.module_opened = size != 0 && tolvan_module_open(&module, module_path);
    if (!result.module_opened) {
        free(bytes);
        return result;
    }
    result.code = tolvan_load_memory(&module, tolvan_heap_host(), bytes, size, &picture, max_width, max_height);
    if (result.code == TOLVAN_OK) {
        result.width = tolvan_picture_width(&picture);
        result.height = tolvan_picture_height(&picture);
        for (x = 0; x < result.width; x++) {
            result.first_row_sum += tolvan_picture_row(&picture, 0)[x];
        }
        tolvan_heap_release(picture.data, picture.length);
    }
    tolvan_module_close(&module);
    free(bytes);
    return result;
}
