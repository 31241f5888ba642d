/* A library embedding the kit's files header alone, statically (its core
 * with it): the JPEG's bytes loaded from memory through a private file of
 * this copy's own table of files in flight. Compiled as C here and as C++
 * by embedded_files.cpp. */
#define TOLVAN_HOST_FILES_STATIC
#include "tolvan_host_files.h"

#include <stdio.h>
#include <stdlib.h>

#include "embedded_copy.h"

#define EMBEDDED_JPEG_MAX (1u << 20)

static uint8_t embedded_load_from_memory(const TolvanModule *module, const char *jpeg, uint32_t max_width,
                                         uint32_t max_height, HostVar *picture)
{
    unsigned char *bytes = (unsigned char *)malloc(EMBEDDED_JPEG_MAX);
    FILE *file = fopen(jpeg, "rb");
    size_t size = 0;
    uint8_t rc = TOLVAN_LOAD_CANNOT_OPEN;
    if (file != NULL && bytes != NULL) {
        size = fread(bytes, 1, EMBEDDED_JPEG_MAX, file);
        rc = tolvan_load_memory(module, tolvan_heap_host(), bytes, size, picture, max_width, max_height);
    }
    if (file != NULL) {
        fclose(file);
    }
    free(bytes);
    return rc;
}

EmbeddedKitLoad EMBEDDED_COPY_NAME(files)(const char *module_path, const char *jpeg, uint32_t max_width,
                                          uint32_t max_height)
{
    return embedded_copy_load(module_path, jpeg, max_width, max_height, embedded_load_from_memory);
}
