/* minimal_host.c: the smallest host of TOLVAN, like the raw call shown in
 * docs/kit.md. It loads the module, lends it allocate, release and print,
 * loads a JPEG fitted to 320x240 and saves it back as a JPEG.
 *   minimal_host MODULE IN.jpg OUT.jpg
 * Stays independent of the host kit because it shows the raw call as a
 * host author writes it without the kit.
 * Valid C and C++: the build compiles it as both. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvan.h"

static void *TOLVAN_CALL host_allocate(uint32_t size) { return malloc(size); }
static void TOLVAN_CALL host_release(void *block, uint32_t size) { (void)size; free(block); }
static void TOLVAN_CALL host_print(const char *text) { fputs(text, stderr); }

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: minimal_host MODULE IN.jpg OUT.jpg\n");
        return 2;
    }
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    /* dlsym gives a data pointer; memcpy turns it into a function pointer
     * the portable way (a cast is not valid ISO C). */
    JpegLoadFn jpeg_load;
    JpegSaveFn jpeg_save;
    void *symbol = dlsym(module, "JpegLoad");
    memcpy(&jpeg_load, &symbol, sizeof jpeg_load);
    symbol = dlsym(module, "JpegSave");
    memcpy(&jpeg_save, &symbol, sizeof jpeg_save);
    if (jpeg_load == NULL || jpeg_save == NULL) {
        fprintf(stderr, "%s does not export JpegLoad and JpegSave\n", argv[1]);
        return 1;
    }

    HostServices host = {NULL, NULL, host_allocate, host_release, host_print};
    HostVar in_name = {argv[2], (uint32_t)strlen(argv[2])};
    HostVar out_name = {argv[3], (uint32_t)strlen(argv[3])};
    HostVar picture = {NULL, 0}; /* receives the BMP picture */
    uint32_t max_width = 320, max_height = 240;

    uint8_t rc = jpeg_load(4, &host, ARG_TAG_STRING_REF, (TolvanValue)&in_name,
                           ARG_TAG_STRING_REF, (TolvanValue)&picture,
                           ARG_TAG_UINT_REF, (TolvanValue)&max_width,
                           ARG_TAG_UINT_REF, (TolvanValue)&max_height);
    if (rc != TOLVAN_OK) {
        fprintf(stderr, "JpegLoad failed: %u\n", rc);
        return 1;
    }
    printf("loaded a %u-byte picture\n", (unsigned)picture.length);

    rc = jpeg_save(2, &host, ARG_TAG_STRING_REF, (TolvanValue)&out_name,
                   ARG_TAG_STRING_REF, (TolvanValue)&picture);
    host_release(picture.data, picture.length); /* the picture is the host's */
    dlclose(module);
    if (rc != TOLVAN_OK) {
        fprintf(stderr, "JpegSave failed: %u\n", rc);
        return 1;
    }
    printf("saved %s\n", argv[3]);
    return 0;
}
