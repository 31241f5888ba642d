/* Libraries of one program, each embedding its own copy of the host kit
 * statically: the whole kit (TOLVAN_HOST_STATIC) and each of its three
 * headers alone (TOLVAN_HOST_CORE_STATIC, ..._FILES_, ..._IMAGE_), each
 * compiled once as C and once as C++. What each copy answers, so the
 * suite can see that all link, all work and none is another or the
 * shared kit. */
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

typedef EmbeddedKitLoad EmbeddedKitLoadFunction(const char *module_path, const char *jpeg, uint32_t max_width,
                                                uint32_t max_height);

/* The whole kit, loading by name. */
EmbeddedKitLoadFunction embedded_kit_c_load, embedded_kit_cxx_load;
/* The core alone, loading by name. */
EmbeddedKitLoadFunction embedded_core_c_load, embedded_core_cxx_load;
/* The files header alone: the file's bytes loaded from memory. */
EmbeddedKitLoadFunction embedded_files_c_load, embedded_files_cxx_load;
/* The image header alone: loaded at the limits of the size its frame
 * reader and load size give for the limits asked. */
EmbeddedKitLoadFunction embedded_image_c_load, embedded_image_cxx_load;

#ifdef __cplusplus
}
#endif

#endif
