/* One library embedding the whole host kit as hosts have always done
 * (TOLVAN_HOST_STATIC): the kit's functions are static to this file, so
 * they cannot clash with another copy's. Compiled as C here and as C++ by
 * embedded_kit_cxx.cpp. */
#define TOLVAN_HOST_STATIC
#include "tolvan_host.h"

#include "embedded_copy.h"

static uint8_t embedded_load_by_name(const TolvanModule *module, const char *jpeg, uint32_t max_width,
                                     uint32_t max_height, HostVar *picture)
{
    return tolvan_load(module, tolvan_heap_host(), jpeg, picture, max_width, max_height);
}

EmbeddedKitLoad EMBEDDED_COPY_NAME(kit)(const char *module_path, const char *jpeg, uint32_t max_width,
                                        uint32_t max_height)
{
    return embedded_copy_load(module_path, jpeg, max_width, max_height, embedded_load_by_name);
}
