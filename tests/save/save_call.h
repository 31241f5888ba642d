// The one way the save suite calls JpegSave: through the test host, with
// the checks every call must pass whatever it returns: the host's picture
// is byte for byte what it was, the module asks the host for no block and
// gives none back, and the ledger balances once the test drops its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_host.h"

struct SaveOutcome {
    uint8_t result;
    std::string printed;  // everything the module printed during the call
};

// Saves picture, held in a host variable the test host allocated, to file.
SaveOutcome save_picture_bytes(const std::string &file, const std::vector<uint8_t> &picture);

// Saves with name and picture variables given as they are (null data,
// unusual lengths); the picture's content, if any, must be readable for
// its whole length.
SaveOutcome save_variables(const HostVar &name, const HostVar &picture);

// The picture JpegLoad makes from the JPEG file at path with the given
// limits, copied out of its host variable; empty if the load fails.
std::vector<uint8_t> load_picture_bytes(const std::string &path, uint32_t max_width = 0,
                                        uint32_t max_height = 0);
