#!/usr/bin/env bash
# The aarch64 stage: 64-bit ARM Linux, cross-built with gcc-12, suites under qemu-user;
# then the artifacts' architecture, the module's exports and imports, and
# the same bytes as the x86-64 Linux module (scripts/lib/test-target.sh).
exec bash "$(dirname "$0")/../lib/test-target.sh" aarch64
