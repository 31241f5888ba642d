// Checked JpegSave calls for the save suite.
#include "save_call.h"

#include <cstring>

#include <gtest/gtest.h>

SaveOutcome save_variables(const HostVar &name, const HostVar &picture)
{
    reset_test_host();
    // With null data the variable goes through unchanged, so {nullptr, 2000} reaches the module
    // with its length of 2000.
    HostVar held = picture;
    std::vector<uint8_t> before;
    if (picture.data != nullptr) {
        // The content moves to a block of the host's, as a host's would be.
        before.assign(static_cast<const uint8_t *>(picture.data),
                      static_cast<const uint8_t *>(picture.data) + picture.length);
        held = host_variable_from(before);
    }
    void *const data_before = held.data;
    HostLedger &ledger = test_host_ledger();
    // Counted after the test's own block is made, so only what happens during the call can move
    // these numbers.
    size_t allocations = ledger.requested.size();
    uint32_t releases = ledger.releases;

    // Braces evaluate left to right: the call finishes before the printed text is copied.
    SaveOutcome outcome{call_save(built_module(), &name, &held), ledger.printed};

    EXPECT_EQ(held.data, data_before) << "the picture variable was changed";
    EXPECT_EQ(held.length, picture.length) << "the picture variable's length was changed";
    // The length must match first, or memcmp could read past the end of a block.
    if (held.data != nullptr && !before.empty() && held.length == before.size()) {
        EXPECT_EQ(std::memcmp(held.data, before.data(), before.size()), 0)
            << "the picture's bytes were changed";
    }
    EXPECT_EQ(ledger.requested.size(), allocations) << "JpegSave asked the host for memory";
    EXPECT_EQ(ledger.releases, releases) << "JpegSave released host memory";
    // Tests the caller's data, not held's: a block was made just when this was non-null, even for
    // length 0.
    if (picture.data != nullptr) {
        release_host_variable(&held);
    }
    expect_ledger_balanced();
    return outcome;
}

SaveOutcome save_picture_bytes(const std::string &file, const std::vector<uint8_t> &picture)
{
    HostVar name = name_variable(file);
    HostVar content{const_cast<uint8_t *>(picture.data()), static_cast<uint32_t>(picture.size())};
    // An empty vector's data() may or may not be null; this settles on null.
    if (picture.empty()) {
        content.data = nullptr;
    }
    return save_variables(name, content);
}

std::vector<uint8_t> load_picture_bytes(const std::string &path, uint32_t max_width,
                                        uint32_t max_height)
{
    reset_test_host();
    HostVar name = name_variable(path);
    HostVar picture{nullptr, 0};
    uint8_t result = call_load(built_module(), &name, &picture, max_width, max_height);
    EXPECT_EQ(result, TOLVAN_OK) << path << ": " << test_host_ledger().printed;
    std::vector<uint8_t> bytes;
    // The bytes are copied out before the release, which ends the use of data. A failed load
    // records a test failure and returns an empty vector.
    if (result == TOLVAN_OK) {
        const uint8_t *data = static_cast<const uint8_t *>(picture.data);
        bytes.assign(data, data + picture.length);
        release_host_variable(&picture);
    }
    expect_ledger_balanced();
    return bytes;
}
