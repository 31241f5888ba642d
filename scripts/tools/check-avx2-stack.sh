#!/usr/bin/env bash
# Checks that a module built with AVX2 code for 64-bit Windows holds no
# move of a 256-bit register to or from memory that needs 32-byte
# alignment. gcc there keeps the stack aligned to 16 bytes only, and has
# been known to spill 256-bit registers with aligned moves as if it were
# aligned to 32, which faults; unaligned moves, and the memory operands of
# other VEX instructions, need no alignment. Any aligned 256-bit memory
# move fails the check, on the stack or not, so what it passes is safe.
#   check-avx2-stack.sh MODULE
set -euo pipefail
module="$1"
objdump="${OBJDUMP:-x86_64-w64-mingw32-objdump}"
command -v "$objdump" >/dev/null || objdump=objdump

listing="$("$objdump" -d --no-show-raw-insn "$module")"
aligned="$(grep -E $'\t''(vmovdqa|vmovdqa32|vmovdqa64|vmovaps|vmovapd|vmovntdq|vmovntdqa|vmovntps|vmovntpd)[[:space:]]' <<<"$listing" \
    | grep -E '%ymm' | grep -E '\(' || true)"
ymm_memory="$(grep -E '%ymm' <<<"$listing" | grep -cE '\(' || true)"
if [ -n "$aligned" ]; then
    echo "check-avx2-stack: $module: aligned 256-bit memory moves:" >&2
    head -n 20 <<<"$aligned" >&2
    exit 1
fi
echo "check-avx2-stack: $module: $ymm_memory 256-bit memory operands, none needing 32-byte alignment"
