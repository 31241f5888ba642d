// Another library embedding the host kit, written in C++, linked into the
// same program as the C one and the shared kit.
#define TOLVAN_HOST_STATIC
#include "tolvan_host.h"

#include "embedded_kit.h"

EmbeddedKitLoad embedded_kit_cxx_load(const char *module_path, const char *jpeg, uint32_t max_width,
                                      uint32_t max_height)
{
    EmbeddedKitLoad result{tolvan_heap_host(), 0, 0, 0, 0, 0};
    TolvanModule module;
    result.module_opened = tolvan_module_open(&module, module_path);
    if (!result.module_opened) {
        return result;
    }
    HostVar picture{nullptr, 0};
    result.code = tolvan_load(&module, tolvan_heap_host(), jpeg, &picture, max_width, max_height);
    if (result.code == TOLVAN_OK) {
        result.width = tolvan_picture_width(&picture);
        result.height = tolvan_picture_height(&picture);
        const uint8_t *row = tolvan_picture_row(&picture, 0);
        for (uint32_t x = 0; x < result.width; x++) {
            result.first_row_sum += row[x];
        }
        tolvan_heap_release(picture.data, picture.length);
    }
    tolvan_module_close(&module);
    return result;
}
