/* The misaligned call of misaligned_call.h: a few instructions that no C
 * compiler would write, since each keeps the stack aligned. */
#include "misaligned_call.h"

#ifdef MISALIGNED_CALL_AVAILABLE

/* cdecl: the arguments at 4, 8 and 12 past the return address, read by
 * the instructions, not by name. */
#define UNUSED __attribute__((unused))
__attribute__((naked, noinline)) uint32_t call_with_stack_offset(UNUSED uint32_t (*fn)(void *), UNUSED void *argument,
                                                                 UNUSED uint32_t offset)
{
    __asm__("pushl %ebp\n\t"
            "movl %esp, %ebp\n\t"
            "movl 8(%ebp), %eax\n\t"  /* fn */
            "movl 12(%ebp), %ecx\n\t" /* argument */
            "movl 16(%ebp), %edx\n\t" /* offset */
            "andl $-16, %esp\n\t"
            "subl $32, %esp\n\t"
            "addl %edx, %esp\n\t" /* now OFFSET past a boundary */
            "movl %ecx, (%esp)\n\t"
            "call *%eax\n\t"
            "movl %ebp, %esp\n\t"
            "popl %ebp\n\t"
            "ret\n\t");
}

#endif
