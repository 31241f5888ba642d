// Subjects and the check that the module and the bare loops do the same
// job, so the timings compare like with like.
#include "bench_subjects.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bare_codec.h"
#include "stock_bare.h"
#include "counting_malloc.h"
#include "tolvan_host.h"

namespace {

// Scales are in eighths: for a side of 1000, scale_num 4 gives 500, 1 gives 125 and 16 gives 2000.
// check_subject walks this table, and load_modes hands out the same one.
const std::vector<LoadMode> LOAD_MODES = {
    {"1:1", 8},
    {"1:2", 4},
    {"1:8", 1},
    {"2:1", 16},
};

// Compares size, then palette, then pixels. The first difference sets what, which stops the
// remaining loops, so at most one message is printed per load.
bool same_load(const Subject &subject, const LoadMode &mode, const HostVar &picture,
               const BareDecoded &bare)
{
    const uint8_t *palette = tolvan_picture_palette(&picture);
    uint32_t width = tolvan_picture_width(&picture);
    uint32_t height = tolvan_picture_height(&picture);
    const char *what = nullptr;
    // Sizes must agree before anything else is read, because the row loop uses the module's height
    // and width to index the bare buffer.
    if (width != bare.width || height != bare.height || palette == nullptr) {
        what = "picture size";
    } else {
        for (int i = 0; i < bare.colours && what == nullptr; ++i) {
            // The picture's palette has 4-byte entries in blue, green, red order, while the bare
            // one keeps a separate array per component with red first, hence the crossed indexes
            // 2, 1, 0. The fourth byte is not compared, nor are entries past bare.colours.
            const uint8_t *entry = palette + 4 * i;
            if (entry[0] != bare.palette[2][i] || entry[1] != bare.palette[1][i] ||
                entry[2] != bare.palette[0][i]) {
                what = "palette";
            }
        }
        for (uint32_t r = 0; r < height && what == nullptr; ++r) {
            const uint8_t *stored = tolvan_picture_row(&picture, r);
            // Only width bytes are compared, so the padding at the end of a row may differ.
            if (stored == nullptr || std::memcmp(stored, bare.pixels + static_cast<size_t>(r) * bare.stride, width) != 0) {
                what = "pixels";
            }
        }
    }
    if (what != nullptr) {
        std::fprintf(stderr, "%s load %s: JpegLoad and the bare loop differ in %s\n",
                     subject.size.label, mode.label, what);
        return false;
    }
    return true;
}

bool check_load(const BenchModule &module, const Subject &subject, const LoadMode &mode)
{
    uint32_t max_width = 0, max_height = 0;
    limits_for_scale(subject.size.width, subject.size.height, mode.scale_num, &max_width,
                     &max_height);
    HostVar picture{nullptr, 0};
    // The live level is taken and the peak restarted right before the call, so peak is the most
    // the process held above its starting level. If live bytes go from 5000 to a high of 9000,
    // peak is 4000.
    int64_t before = counted_live_bytes();
    counted_peak_restart();
    uint8_t result = bench_load(module, subject.files.jpeg, &picture, max_width, max_height);
    int64_t peak = counted_peak_bytes() - before;
    if (result != TOLVAN_OK) {
        std::fprintf(stderr, "%s load %s: JpegLoad gave %u: %s\n", subject.size.label,
                     mode.label, result, take_module_messages().c_str());
        return false;
    }
    bool ok = true;
    if (peak <= static_cast<int64_t>(picture.length)) {
        std::fprintf(stderr, "the module's own allocations do not reach the counter\n");
        ok = false;
    }
    // Both start zeroed so that the frees below get null when bare_decode fails, which also skips
    // the stock decode.
    BareDecoded bare{};
    BareDecoded stock{};
    if (!bare_decode(subject.files.jpeg, mode.scale_num, &bare) ||
        !stock_bare_decode(subject.files.jpeg, mode.scale_num, &stock)) {
        ok = false;
    } else {
        // same_load stands left of && so that it still runs, and reports, when ok is already
        // false.
        ok = same_load(subject, mode, picture, bare) && ok;
        // The stock floor decodes to the same picture.
        if (bare.width != stock.width || bare.height != stock.height || bare.colours != stock.colours ||
            std::memcmp(bare.palette, stock.palette, sizeof bare.palette) != 0 ||
            std::memcmp(bare.pixels, stock.pixels, static_cast<size_t>(bare.stride) * bare.height) != 0) {
            std::fprintf(stderr, "%s load %s: the stock library decoded another picture\n", subject.size.label,
                         mode.label);
            ok = false;
        }
    }
    std::free(bare.pixels);
    std::free(stock.pixels);
    release_picture(&picture);
    return ok;
}

bool check_save(const BenchModule &module, const Subject &subject, const SaveInput &input)
{
    std::string through_module = subject.out_dir + "/check-tolvan.jpg";
    std::string through_bare = subject.out_dir + "/check-bare.jpg";
    // HostVar has no const form, so the cast lets it point straight at the input's own bytes. The
    // block stays owned by input.bmp and must not go to release_picture.
    HostVar picture{const_cast<uint8_t *>(input.bmp.data()), static_cast<uint32_t>(input.bmp.size())};
    uint8_t result = bench_save(module, through_module, &picture);
    if (result != TOLVAN_OK) {
        std::fprintf(stderr, "%s save %s: JpegSave gave %u: %s\n", subject.size.label,
                     input.label, result, take_module_messages().c_str());
        return false;
    }
    std::string through_stock = subject.out_dir + "/check-stock.jpg";
    // No quality is passed to bare_encode, so it keeps the library's defaults.
    if (!bare_encode(through_bare, input.rgb.pixels.data(), input.rgb.width, input.rgb.height) ||
        !stock_bare_encode(through_stock, input.rgb.pixels.data(), input.rgb.width, input.rgb.height)) {
        return false;
    }
    // Whole files are compared, headers and tables included, so a change of settings on one side
    // shows up even if the picture looks the same. The bare file is the reference for both the
    // module and the stock library.
    if (read_whole_file(through_module) != read_whole_file(through_bare)) {
        std::fprintf(stderr, "%s save %s: JpegSave and the bare loop wrote different JPEGs\n",
                     subject.size.label, input.label);
        return false;
    }
    if (read_whole_file(through_stock) != read_whole_file(through_bare)) {
        std::fprintf(stderr, "%s save %s: the stock library wrote another JPEG\n", subject.size.label,
                     input.label);
        return false;
    }
    // Reached only when all three files match; after a mismatch they stay in out_dir.
    std::remove(through_stock.c_str());
    std::remove(through_module.c_str());
    std::remove(through_bare.c_str());
    return true;
}

} // namespace

const std::vector<LoadMode> &load_modes()
{
    return LOAD_MODES;
}

uint64_t scaled_length(uint32_t length, unsigned scale_num)
{
    // Adding 7 before dividing rounds up: 1001 at scale_num 4 gives 4011 / 8 = 501. The product is
    // widened to 64 bits first, so a large length cannot overflow it.
    return (static_cast<uint64_t>(length) * scale_num + 7) / 8;
}

// For example, 1001 x 667 at scale_num 4 gives limits of 501 and 334, the rounded-up size of the
// scaled picture.
void limits_for_scale(uint32_t width, uint32_t height, unsigned scale_num,
                      uint32_t *max_width, uint32_t *max_height)
{
    bool natural = scale_num == 8;
    // Limits are 32-bit; twice the library's largest side still fits.
    *max_width = natural ? 0 : static_cast<uint32_t>(scaled_length(width, scale_num));
    *max_height = natural ? 0 : static_cast<uint32_t>(scaled_length(height, scale_num));
}

bool load_subject(const std::string &dir, const PictureSize &size, Subject *subject)
{
    subject->size = size;
    subject->files = picture_files(dir, size);
    subject->out_dir = dir;
    // Sources, labels and subject->saves share one index, so the order here must stay 24-bit, then
    // 8-bit.
    const std::string *sources[2] = {&subject->files.bmp24, &subject->files.bmp8};
    const char *labels[2] = {"24-bit", "8-bit"};
    for (int i = 0; i < 2; ++i) {
        SaveInput &input = subject->saves[i];
        input.label = labels[i];
        input.bmp = read_whole_file(*sources[i]);
        input.rgb = rgb_from_bmp(input.bmp);
        // rgb_from_bmp reports a block it cannot use by returning a picture without pixels. On
        // this return the subject is only partly filled and should not be used.
        if (input.rgb.pixels.empty()) {
            std::fprintf(stderr, "%s is not a picture this benchmark made\n", sources[i]->c_str());
            return false;
        }
    }
    return true;
}

bool check_subject(const BenchModule &module, const Subject &subject)
{
    bool ok = true;
    for (const LoadMode &mode : LOAD_MODES) {
        // The check comes before && ok so that one failure does not skip the rest: every mode and
        // both saves run, and each reports its own difference.
        ok = check_load(module, subject, mode) && ok;
    }
    for (const SaveInput &input : subject.saves) {
        ok = check_save(module, subject, input) && ok;
    }
    return ok;
}
