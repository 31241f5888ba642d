/* tolvan_host.h: the whole host kit, the easy way to write a host of TOLVAN.
 *
 * Everything a host program does around the two calls, written once, in
 * three headers this one brings in together:
 *   tolvan_host_core.h   finding and loading the module, a plain heap host
 *                        table, the two calls, result texts, a picture's
 *                        BMP fields, JpegSave's acceptance rules and
 *                        building pictures: all a host that only loads and
 *                        saves needs;
 *   tolvan_host_files.h  saving without losing the old file, writing BMP
 *                        files, private temporary files and the signal-safe
 *                        table of files in flight, memory in and out;
 *   tolvan_host_image.h  a JPEG's frame without decoding, the size JpegLoad
 *                        will give, RGB rows, fitting, resampling, cropping,
 *                        EXIF orientation, the ICC profile and thumbnails.
 * Each says its own usage; a host may take any of them alone (files and
 * image include the core).
 *
 * Every file that includes this header sees all the declarations; exactly
 * one file of the program defines TOLVAN_HOST_IMPLEMENTATION before
 * including it, and gets the code of all three:
 *
 *     #define TOLVAN_HOST_IMPLEMENTATION
 *     #include "tolvan_host.h"
 *
 * Link with -ldl where the C library does not hold dlopen. A library that
 * embeds the kit defines TOLVAN_HOST_STATIC instead (it implies
 * TOLVAN_HOST_IMPLEMENTATION): every kit function is then static to that
 * one file, so two libraries of one program may each compile the kit
 * without clashing at link time, each with its own private state (its own
 * table of files in flight). TOLVAN_HOST_DEF, when defined beforehand
 * (e.g. to give the functions a visibility attribute), is what every kit
 * function carries. These stand for the three headers' own
 * TOLVAN_HOST_CORE_*, TOLVAN_HOST_FILES_* and TOLVAN_HOST_IMAGE_* macros.
 */
#if defined(TOLVAN_HOST_STATIC)
#ifndef TOLVAN_HOST_CORE_STATIC
#define TOLVAN_HOST_CORE_STATIC
#endif
#ifndef TOLVAN_HOST_FILES_STATIC
#define TOLVAN_HOST_FILES_STATIC
#endif
#ifndef TOLVAN_HOST_IMAGE_STATIC
#define TOLVAN_HOST_IMAGE_STATIC
#endif
#endif

#if defined(TOLVAN_HOST_IMPLEMENTATION)
#ifndef TOLVAN_HOST_CORE_IMPLEMENTATION
#define TOLVAN_HOST_CORE_IMPLEMENTATION
#endif
#ifndef TOLVAN_HOST_FILES_IMPLEMENTATION
#define TOLVAN_HOST_FILES_IMPLEMENTATION
#endif
#ifndef TOLVAN_HOST_IMAGE_IMPLEMENTATION
#define TOLVAN_HOST_IMAGE_IMPLEMENTATION
#endif
#endif

#if defined(TOLVAN_HOST_DEF)
#ifndef TOLVAN_HOST_CORE_DEF
#define TOLVAN_HOST_CORE_DEF TOLVAN_HOST_DEF
#endif
#ifndef TOLVAN_HOST_FILES_DEF
#define TOLVAN_HOST_FILES_DEF TOLVAN_HOST_DEF
#endif
#ifndef TOLVAN_HOST_IMAGE_DEF
#define TOLVAN_HOST_IMAGE_DEF TOLVAN_HOST_DEF
#endif
#endif

#include "tolvan_host_core.h"
#include "tolvan_host_files.h"
#include "tolvan_host_image.h"
