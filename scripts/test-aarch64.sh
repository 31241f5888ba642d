#!/usr/bin/env bash
# The aarch64 stage. 64-bit ARM Linux: TOLVAN.so, the reference host and the suites cross-built with gcc-12 and run under qemu-user; then the
# module's architecture, exports and imports, and the same bytes as the
# x86-64 Linux module (scripts/test-target.sh).
exec bash "$(dirname "$0")/test-target.sh" aarch64
