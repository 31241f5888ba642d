#!/usr/bin/env bash
# The win32 stage. 32-bit Windows: TOLVAN.dll, the reference host and the suites cross-built with mingw-w64 and run under Wine in a 32-bit prefix; then the
# module's architecture, exports and imports, and the same bytes as the
# x86-64 Linux module (scripts/test-target.sh).
exec bash "$(dirname "$0")/test-target.sh" win32
