/* Calls a function from a stack aligned as a 32-bit Windows host may
 * leave it (the platform promises 4 bytes, gcc keeps 16). */
#ifndef MISALIGNED_CALL_H
#define MISALIGNED_CALL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
#define MISALIGNED_CALL_AVAILABLE 1
/* fn(argument) with the stack pointer OFFSET bytes (0, 4, 8 or 12) past a
 * 16-byte boundary at the call instruction; 0 is what gcc keeps. */
uint32_t call_with_stack_offset(uint32_t (*fn)(void *), void *argument, uint32_t offset);
#endif

#ifdef __cplusplus
}
#endif

#endif
