/* A library embedding the kit's core alone, statically: compiled as C
 * here and as C++ by embedded_core.cpp. */
#define TOLVAN_HOST_CORE_STATIC
#include "tolvan_host_core.h"

#include "embedded_kit.h"

#ifdef __cplusplus
#define EMBEDDED_CORE_LOAD embedded_core_cxx_load
#else
#define EMBEDDED_CORE_LOAD embedded_core_c_load
#endif

EmbeddedKitLoad EMBEDDED_CORE_LOAD(const char *module_path, const char *jpeg, uint32_t max_width, uint32_t max_height)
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
    result.code = tolvan_load(&module, tolvan_heap_host(), jpeg, &picture, max_width, max_height);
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
