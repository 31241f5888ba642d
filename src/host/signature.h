// The argument signatures the two entry points accept, and the value
// words and host table they need. Checked before anything is read through
// the value words.
#pragma once

#include <cstdint>

#include "tolvan.h"

bool load_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag,
                       uint32_t max_width_tag, uint32_t max_height_tag);
bool save_signature_ok(int32_t count, uint32_t name_tag, uint32_t picture_tag);

// Every value word an address (none null), and a host table whose slots
// the call uses: JpegLoad hands a block over through allocate and gives a
// variable's old content back through release; JpegSave calls neither.
bool load_values_ok(const HostServices *host, TolvanValue name, TolvanValue picture, TolvanValue max_width,
                    TolvanValue max_height);
bool save_values_ok(const HostServices *host, TolvanValue name, TolvanValue picture);
