/* A library embedding the kit's image header alone, statically (its core
 * with it): the file is loaded at the limits of the size this copy's frame
 * reader and load size give, which must be the picture the limits asked
 * for give. Compiled as C here and as C++ by embedded_image.cpp. */
#define TOLVAN_HOST_IMAGE_STATIC
#include "tolvan_host_image.h"

#include "embedded_copy.h"

static uint8_t embedded_load_at_load_size(const TolvanModule *module, const char *jpeg, uint32_t max_width,
                                          uint32_t max_height, HostVar *picture)
{
    TolvanJpegFrame frame;
    TolvanLoadSize size = {0, 0, 0, 0}; /* unread: no limits, another picture */
    if (tolvan_jpeg_frame_read(jpeg, &frame)) {
        tolvan_load_size(&frame, max_width, max_height, &size);
    }
    return tolvan_load(module, tolvan_heap_host(), jpeg, picture, size.width, size.height);
}

EmbeddedKitLoad EMBEDDED_COPY_NAME(image)(const char *module_path, const char *jpeg, uint32_t max_width,
                                          uint32_t max_height)
{
    return embedded_copy_load(module_path, jpeg, max_width, max_height, embedded_load_at_load_size);
}
