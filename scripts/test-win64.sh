#!/usr/bin/env bash
# The win64 stage. 64-bit Windows: TOLVAN.dll, the reference host and the suites cross-built with mingw-w64 and run under 64-bit Wine in a prefix of its own; then the
# module's architecture, exports and imports, and the same bytes as the
# x86-64 Linux module (scripts/test-target.sh).
exec bash "$(dirname "$0")/test-target.sh" win64
