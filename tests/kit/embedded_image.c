/* A library embedding the kit's image header alone, statically (its core
 * with it): the size is what this copy's frame reader and load size make
 * of the file, the row the loaded picture's. Compiled as C here and as
 * C++ by embedded_image.cpp. */
#define TOLVAN_HOST_IMAGE_STATIC
#include "tolvan_host_image.h"

#include "embedded_kit.h"

#ifdef __cplusplus
#define EMBEDDED_IMAGE_LOAD embedded_image_cxx_load
#else
#define EMBEDDED_IMAGE_LOAD embedded_image_c_load
#endif

EmbeddedKitLoad EMBEDDED_IMAGE_LOAD(const char *module_path, const char *jpeg, uint32_t max_width, uint32_t max_height)
{
    EmbeddedKitLoad result = {NULL, 0, 0, 0, 0, 0};
    TolvanModule module;
    TolvanJpegFrame frame;
    TolvanLoadSize size;
    HostVar picture = {NULL, 0};
    uint32_t x;
    result.heap_host = tolvan_heap_host();
    result.module_opened = tolvan_module_open(&module, module_path);
    if (!result.module_opened) {
        return result;
    }
    if (tolvan_jpeg_frame_read(jpeg, &frame) && tolvan_load_size(&frame, max_width, max_height, &size)) {
        result.width = size.width;
        result.height = size.height;
    }
    result.code = tolvan_load(&module, tolvan_heap_host(), jpeg, &picture, max_width, max_height);
    if (result.code == TOLVAN_OK) {
        for (x = 0; x < tolvan_picture_width(&picture); x++) {
            result.first_row_sum += tolvan_picture_row(&picture, 0)[x];
        }
        tolvan_heap_release(picture.data, picture.length);
    }
    tolvan_module_close(&module);
    return result;
}
