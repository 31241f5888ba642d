#!/usr/bin/env bash
# The i386 stage: 32-bit Linux, cross-built with gcc-12, suites run natively;
# then the artifacts' architecture, the module's exports and imports, and
# the same bytes as the x86-64 Linux module (scripts/lib/test-target.sh).
exec bash "$(dirname "$0")/../lib/test-target.sh" i386
