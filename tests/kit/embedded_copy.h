/* What every embedded copy of the kit does around its own way of loading,
 * through the functions of the kit header included before this one (each
 * file's own static copy): opens the module, loads, sums the top row and
 * closes. */
#ifndef EMBEDDED_COPY_H
#define EMBEDDED_COPY_H

#include "embedded_kit.h"

/* The copy's entry point for the suite: embedded_PART_c_load compiled as
 * C, embedded_PART_cxx_load as C++. */
#ifdef __cplusplus
#define EMBEDDED_COPY_NAME(part) embedded_##part##_cxx_load
#else
#define EMBEDDED_COPY_NAME(part) embedded_##part##_c_load
#endif

typedef uint8_t EmbeddedLoadWay(const TolvanModule *module, const char *jpeg, uint32_t max_width, uint32_t max_height,
                                HostVar *picture);

static EmbeddedKitLoad embedded_copy_load(const char *module_path, const char *jpeg, uint32_t max_width,
                                          uint32_t max_height, EmbeddedLoadWay *way)
{
    EmbeddedKitLoad result = {NULL, 0, 0, 0, 0, 0};
    TolvanModule module;
    HostVar picture = {NULL, 0};
    uint32_t x;
    result.heap_host = tolvan_heap_host();
    result.module_opened = tolvan_module_open(&module, module_path);
    if (!result.module_opened) {
        return result;
    }
    result.code = way(&module, jpeg, max_width, max_height, &picture);
    if (result.code == TOLVAN_OK) {
        result.width = tolvan_picture_width(&picture);
        result.height = tolvan_picture_height(&picture);
        for (x = 0; x < result.width; x++) {
            result.first_row_sum += tolvan_picture_row(&picture, 0)[x];
        }
        tolvan_heap_release(picture.data, picture.length);
    }
    tolvan_module_close(&module);
    return result;
}

#endif
