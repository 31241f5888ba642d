#!/usr/bin/env bash
# The win32 stage: 32-bit Windows, cross-built with mingw-w64, suites under Wine;
# then the artifacts' architecture, the module's exports and imports, and
# the same bytes as the x86-64 Linux module (scripts/lib/test-target.sh).
exec bash "$(dirname "$0")/../lib/test-target.sh" win32
