/* A library embedding the kit's core alone, statically, loading by name.
 * Compiled as C here and as C++ by embedded_core.cpp. */
#define TOLVAN_HOST_CORE_STATIC
#include "tolvan_host_core.h"

#include "embedded_copy.h"

static uint8_t embedded_load_by_name(const TolvanModule *module, const char *jpeg, uint32_t max_width,
                                     uint32_t max_height, HostVar *picture)
{
    return tolvan_load(module, tolvan_heap_host(), jpeg, picture, max_width, max_height);
}

EmbeddedKitLoad EMBEDDED_COPY_NAME(core)(const char *module_path, const char *jpeg, uint32_t max_width,
                                         uint32_t max_height)
{
    return embedded_copy_load(module_path, jpeg, max_width, max_height, embedded_load_by_name);
}
