/* Two libraries of one program, each embedding its own copy of the host
 * kit (TOLVAN_HOST_STATIC): what each copy answers, so the suite can see
 * that both link, both work and neither is the other or the shared kit. */
#ifndef EMBEDDED_KIT_H
#define EMBEDDED_KIT_H

#include <stdint.h>

#include "tolvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What one embedded copy did: its own heap table (whose address tells the
 * copies apart), and a load of jpeg through its own loader and calls. */
typedef struct EmbeddedKitLoad {
    const HostServices *heap_host;
    int module_opened;
    uint8_t code;
    uint32_t width;
    uint32_t height;
    uint32_t first_row_sum; /* the picture's top row, summed */
} EmbeddedKitLoad;

EmbeddedKitLoad embedded_kit_c_load(const char *module_path, const char *jpeg, uint32_t max_width,
                                    uint32_t max_height);
EmbeddedKitLoad embedded_kit_cxx_load(const char *module_path, const char *jpeg, uint32_t max_width,
                                      uint32_t max_height);

#ifdef __cplusplus
}
#endif

#endif
