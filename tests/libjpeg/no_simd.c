/* Linked into the C-path test in place of the library's processor check
 * (src/libjpeg/tolvan_cpu_features.c): says there is no SIMD, so the
 * module's library runs the library's C routines on every block and row. */
int tolvan_simd_level(void);
int tolvan_simd_level(void) { return 0; }
