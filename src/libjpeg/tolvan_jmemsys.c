/*
 * tolvan_jmemsys.c: TOLVAN's system-dependent part of the libjpeg 9f memory
 * manager (the interface of the library's jmemsys.h), built into the module's
 * library in place of the tarball's jmemnobs.c.
 *
 * It differs from jmemnobs.c in one thing: a large block of at least
 * HUGE_BLOCK bytes (the whole-picture buffers of a two-pass colour
 * quantization, a large picture's sample rows) asks the kernel for
 * transparent huge pages over its 2 MiB-aligned interior
 * (madvise MADV_HUGEPAGE), so filling it takes one page fault per 2 MiB
 * instead of one per 4 KiB. The block itself still comes from malloc, so
 *  - every allocation still goes through jpeg_get_small/jpeg_get_large and
 *    malloc (the fault-injection suite wraps both at link time),
 *  - the benchmark's allocation counting (it replaces malloc) counts it,
 *  - no byte is added to the block: only whole 2 MiB extents inside it are
 *    advised, so the memory it can occupy is the memory it asked for.
 * Where the platform has no MADV_HUGEPAGE (Windows, macOS) this is jmemnobs.
 * The advice is only advice: if the kernel refuses it the block is used
 * with ordinary pages, and the bytes of every result are the same.
 * Backing store is not needed (as in jmemnobs.c); max_memory_to_use is
 * respected the same way.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
#include "jmemsys.h"

#include <stdlib.h>
#include <stdint.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(MADV_HUGEPAGE)
#define HUGE_EXTENT ((uintptr_t) 2 * 1024 * 1024)
#define HUGE_BLOCK ((size_t) 4 * 1024 * 1024)

/* Advises the whole 2 MiB extents inside [block, block + size). */
LOCAL(void)
advise_huge_pages (void * block, size_t size)
{
  uintptr_t start = ((uintptr_t) block + HUGE_EXTENT - 1) & ~(HUGE_EXTENT - 1);
  uintptr_t end = ((uintptr_t) block + size) & ~(HUGE_EXTENT - 1);
  if (end > start)
    (void) madvise((void *) start, (size_t) (end - start), MADV_HUGEPAGE);
}
#endif

GLOBAL(void *)
jpeg_get_small (j_common_ptr cinfo, size_t sizeofobject)
{
  (void) cinfo;
  return malloc(sizeofobject);
}

GLOBAL(void)
jpeg_free_small (j_common_ptr cinfo, void * object, size_t sizeofobject)
{
  (void) cinfo; (void) sizeofobject;
  free(object);
}

GLOBAL(void FAR *)
jpeg_get_large (j_common_ptr cinfo, size_t sizeofobject)
{
  void * block = malloc(sizeofobject);
  (void) cinfo;
#if defined(MADV_HUGEPAGE)
  if (block != NULL && sizeofobject >= HUGE_BLOCK)
    advise_huge_pages(block, sizeofobject);
#endif
  return block;
}

GLOBAL(void)
jpeg_free_large (j_common_ptr cinfo, void FAR * object, size_t sizeofobject)
{
  (void) cinfo; (void) sizeofobject;
  free(object);
}

GLOBAL(long)
jpeg_mem_available (j_common_ptr cinfo, long min_bytes_needed,
		    long max_bytes_needed, long already_allocated)
{
  (void) min_bytes_needed;
  if (cinfo->mem->max_memory_to_use)
    return cinfo->mem->max_memory_to_use - already_allocated;
  return max_bytes_needed;
}

/* No backing store: a request for one is an error, as in jmemnobs.c. */
GLOBAL(void)
jpeg_open_backing_store (j_common_ptr cinfo, backing_store_ptr info,
			 long total_bytes_needed)
{
  (void) info; (void) total_bytes_needed;
  ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

GLOBAL(long)
jpeg_mem_init (j_common_ptr cinfo)
{
  (void) cinfo;
  return 0;
}

GLOBAL(void)
jpeg_mem_term (j_common_ptr cinfo)
{
  (void) cinfo;
}
