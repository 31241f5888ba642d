// The commands that take many files: `tolvan thumb` and `tolvan load -o
// DIR`. Each plans its outputs, refuses collisions before any work, and
// runs the files through the batch (batch.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tolvan_host.h"

struct BatchRequest {
    std::vector<std::string> inputs;
    std::string folder;      // -o DIR or -o PATTERN (with %s); "." when not given
    uint32_t width = 0;      // thumb: --size; load: --max (0: no limit)
    uint32_t height = 0;
    bool bmp = false;        // thumb: --format bmp
    bool has_format = false; // --format was given
    unsigned flags = 0;      // thumb: TOLVAN_THUMB_* of --crop, --no-rotate, --no-enlarge, --finest, --fast
    unsigned jobs = 0;       // -j N; 0: the cores there are
    bool quiet = false;
    bool strict = false;
};

constexpr uint32_t DEFAULT_THUMB_SIDE = 200;

int run_thumb(const TolvanModule &module, const BatchRequest &request);
int run_load_batch(const TolvanModule &module, const BatchRequest &request);
