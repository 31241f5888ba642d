/* A host written in C the way a Windows host author writes one: the
 * platform's own header first, then tolvan.h as it is, the module loaded
 * with the platform loader, plain C services with the module's calling
 * sequence, and the entry points called through the header's pointer
 * types. Built with the project's warnings, as C.
 * Stays independent of the host kit because it shows the raw call as a
 * host author writes it without the kit. */
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tolvan.h"

#include "c_host.h"

static long outstanding;

static void *TOLVAN_CALL c_allocate(uint32_t size)
{
    void *block = malloc(size == 0 ? 1 : size);
    outstanding += block != NULL;
    return block;
}

static void TOLVAN_CALL c_release(void *block, uint32_t size)
{
    (void)size;
    outstanding -= block != NULL;
    free(block);
}

static void TOLVAN_CALL c_print(const char *text)
{
    fputs(text, stderr);
}

static const HostServices services = {NULL, NULL, c_allocate, c_release, c_print};

static int write_picture(const char *path, const HostVar *picture)
{
    FILE *file = fopen(path, "wb");
    int written;
    if (file == NULL) {
        return 0;
    }
    written = fwrite(picture->data, 1, picture->length, file) == picture->length;
    return fclose(file) == 0 && written;
}

CHostRun c_host_load_and_save(const char *module_path, const char *jpeg, const char *bmp_out,
                              const char *jpeg_out)
{
    CHostRun run = {0, 0xFFu, 0xFFu, 0, 0};
    JpegLoadFn load;
    JpegSaveFn save;
    HostVar name;
    HostVar picture = {NULL, 0};
    HostVar out_name;
    uint32_t no_limit = 0;
#ifdef _WIN32
    HMODULE module = LoadLibraryA(module_path);
    if (module == NULL) {
        return run;
    }
    load = (JpegLoadFn)(void (*)(void))GetProcAddress(module, "JpegLoad");
    save = (JpegSaveFn)(void (*)(void))GetProcAddress(module, MAKEINTRESOURCEA(2));
#else
    void *module = dlopen(module_path, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        return run;
    }
    {
        void *symbol = dlsym(module, "JpegLoad");
        memcpy(&load, &symbol, sizeof load);
        symbol = dlsym(module, "JpegSave");
        memcpy(&save, &symbol, sizeof save);
    }
#endif
    run.loaded = load != NULL && save != NULL;
    if (run.loaded) {
        outstanding = 0;
        name.data = (void *)jpeg;
        name.length = (uint32_t)strlen(jpeg);
        run.load_result = load(4, &services, ARG_TAG_STRING_REF, (TolvanValue)&name, ARG_TAG_STRING_REF,
                               (TolvanValue)&picture, ARG_TAG_UINT_REF, (TolvanValue)&no_limit, ARG_TAG_UINT_REF,
                               (TolvanValue)&no_limit);
        if (run.load_result == TOLVAN_OK) {
            run.picture_written = write_picture(bmp_out, &picture);
            out_name.data = (void *)jpeg_out;
            out_name.length = (uint32_t)strlen(jpeg_out);
            run.save_result = save(2, &services, ARG_TAG_STRING_REF, (TolvanValue)&out_name, ARG_TAG_STRING_REF,
                                   (TolvanValue)&picture);
            c_release(picture.data, picture.length);
        }
        run.blocks_outstanding = outstanding;
    }
#ifdef _WIN32
    FreeLibrary(module);
#else
    dlclose(module);
#endif
    return run;
}
