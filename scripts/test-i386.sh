#!/usr/bin/env bash
# The i386 stage. 32-bit Linux: TOLVAN.so, the reference host and the suites cross-built with gcc-12 and run natively; then the
# module's architecture, exports and imports, and the same bytes as the
# x86-64 Linux module (scripts/test-target.sh).
exec bash "$(dirname "$0")/test-target.sh" i386
