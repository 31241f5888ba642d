/* A host written in C, for the suite to drive. */
#ifndef TOLVAN_TESTS_C_HOST_H
#define TOLVAN_TESTS_C_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

/* What one run of the C host did. */
typedef struct CHostRun {
    int loaded;              /* the module and both entry points were found */
    unsigned load_result;    /* JpegLoad's code */
    unsigned save_result;    /* JpegSave's code */
    int picture_written;     /* the picture went to bmp_out */
    long blocks_outstanding; /* allocations not released at the end */
} CHostRun;

/* Loads the module at module_path, finds JpegLoad by name and JpegSave by
 * ordinal 2 on Windows (by name elsewhere), loads jpeg at 1:1, writes the
 * picture to bmp_out, saves it as jpeg_out, then releases everything. */
CHostRun c_host_load_and_save(const char *module_path, const char *jpeg, const char *bmp_out,
                              const char *jpeg_out);

#ifdef __cplusplus
}
#endif

#endif
