// The argument signatures the two entry points accept. Checked before
// anything is read through the value words.
#pragma once

#include <cstdint>

bool load_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag,
                       uint32_t max_width_tag, uint32_t max_height_tag);
bool save_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag);
