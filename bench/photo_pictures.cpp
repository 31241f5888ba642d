// A scene of sky over textured ground: a horizon that wanders, light that
// falls off towards the corners, broad patches of colour, a fine texture
// on the ground only, and a little noise everywhere. Everything is built
// from per-row and per-column tables, so even 48 megapixels take moments.
#include "photo_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "tolvan_host.h"

namespace {

constexpr float TWO_PI = 6.28318530718f;

// Noise that depends only on the pixel's place.
uint32_t place_hash(uint32_t x, uint32_t y)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return h ^ (h >> 15);
}

uint8_t to_sample(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Value noise on a square lattice, smoothly interpolated: the grain of
// grass, rock and cloud. One octave has a cell size in pixels and a weight.
struct Octave {
    uint32_t cell;
    float weight;
};

float lattice_value(uint32_t ix, uint32_t iy, uint32_t seed)
{
    return static_cast<float>(place_hash(ix ^ seed, iy + seed) & 0xFFFF) / 32767.5f - 1.0f;
}

float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// A sum of octaves, evaluated a row at a time: per octave the lattice is
// blended down to the row once, then across each pixel.
struct NoiseField {
    std::vector<Octave> octaves;
    uint32_t seed;
    std::vector<std::vector<uint32_t>> column_cell;
    std::vector<std::vector<float>> column_blend;
    std::vector<std::vector<float>> row_values;

    NoiseField(std::vector<Octave> chosen, uint32_t field_seed, uint32_t width)
        : octaves(std::move(chosen)), seed(field_seed)
    {
        for (const Octave &octave : octaves) {
            std::vector<uint32_t> cells(width);
            std::vector<float> blends(width);
            for (uint32_t x = 0; x < width; ++x) {
                cells[x] = x / octave.cell;
                blends[x] = smooth(static_cast<float>(x % octave.cell) / static_cast<float>(octave.cell));
            }
            column_cell.push_back(std::move(cells));
            column_blend.push_back(std::move(blends));
            row_values.emplace_back(width / octave.cell + 2);
        }
    }

    void start_row(uint32_t y)
    {
        for (size_t k = 0; k < octaves.size(); ++k) {
            uint32_t cell = octaves[k].cell;
            uint32_t iy = y / cell;
            float t = smooth(static_cast<float>(y % cell) / static_cast<float>(cell));
            uint32_t octave_seed = seed + static_cast<uint32_t>(k) * 0x51ED27u;
            std::vector<float> &values = row_values[k];
            for (uint32_t ix = 0; ix < values.size(); ++ix) {
                float above = lattice_value(ix, iy, octave_seed);
                float below = lattice_value(ix, iy + 1, octave_seed);
                values[ix] = (above + (below - above) * t) * octaves[k].weight;
            }
        }
    }

    float at(uint32_t x) const
    {
        float sum = 0.0f;
        for (size_t k = 0; k < octaves.size(); ++k) {
            const std::vector<float> &values = row_values[k];
            uint32_t ix = column_cell[k][x];
            sum += values[ix] + (values[ix + 1] - values[ix]) * column_blend[k][x];
        }
        return sum;
    }
};

uint32_t at_least_one(float cells)
{
    return cells < 1.0f ? 1u : static_cast<uint32_t>(cells);
}

} // namespace

RgbPicture make_photo(uint32_t width, uint32_t height)
{
    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 3);

    const float sky_top[3] = {70.0f, 120.0f, 200.0f};
    const float sky_low[3] = {176.0f, 198.0f, 224.0f};
    const float ground_near[3] = {84.0f, 96.0f, 42.0f};
    const float ground_far[3] = {120.0f, 118.0f, 86.0f};
    const float grain_weight[3] = {1.0f, 0.9f, 0.7f};
    float w = static_cast<float>(width);

    // Clouds and the hills' shading scale with the picture; the ground's
    // grain is in pixels, as a sharper camera sees finer grain.
    NoiseField clouds({{at_least_one(w / 6.0f), 34.0f}, {at_least_one(w / 20.0f), 16.0f},
                       {at_least_one(w / 70.0f), 6.0f}},
                      0x1234u, width);
    NoiseField shade({{at_least_one(w / 10.0f), 30.0f}, {at_least_one(w / 40.0f), 12.0f}},
                     0x8765u, width);
    NoiseField grain({{2, 24.0f}, {5, 18.0f}, {13, 15.0f}, {34, 12.0f}}, 0x4242u, width);
    NoiseField hue({{23, 10.0f}, {89, 14.0f}}, 0x7777u, width);

    std::vector<float> horizon(width);
    for (uint32_t x = 0; x < width; ++x) {
        float u = (static_cast<float>(x) + 0.5f) / w;
        horizon[x] = 0.46f + 0.06f * std::sin(TWO_PI * 1.3f * u + 0.7f) +
                     0.025f * std::sin(TWO_PI * 4.1f * u + 2.0f) +
                     0.008f * std::sin(TWO_PI * 13.7f * u + 0.3f);
    }
    // The horizon's soft edge is a few pixels wide at any size.
    float edge = static_cast<float>(height) / 3.0f;

    uint8_t *out = picture.pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        clouds.start_row(y);
        shade.start_row(y);
        grain.start_row(y);
        hue.start_row(y);
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            float u = (static_cast<float>(x) + 0.5f) / w;
            float g = std::clamp((v - horizon[x]) * edge + 0.5f, 0.0f, 1.0f);
            float light = 1.0f - 0.9f * ((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
            float depth = std::clamp((v - horizon[x]) * 2.5f, 0.0f, 1.0f);
            float cloud = g < 1.0f ? std::max(clouds.at(x), 0.0f) * (1.0f - v) : 0.0f;
            float ground_detail = g > 0.0f ? shade.at(x) + grain.at(x) * (0.4f + 0.6f * depth) : 0.0f;
            float tint = g > 0.0f ? hue.at(x) : 0.0f;
            uint32_t noise = place_hash(x, y);
            for (int c = 0; c < 3; ++c) {
                float sky = sky_top[c] + (sky_low[c] - sky_top[c]) * std::min(v * 2.1f, 1.0f) + cloud * 2.2f;
                float land = ground_far[c] + (ground_near[c] - ground_far[c]) * depth +
                             ground_detail * grain_weight[c] + tint * (c == 0 ? 1.0f : c == 1 ? -0.4f : -0.8f);
                float speck = static_cast<float>((noise >> (8 * c)) & 0xFF) / 255.0f * 12.0f - 6.0f;
                out[c] = to_sample((sky + (land - sky) * g) * light + speck);
            }
        }
    }
    return picture;
}

std::vector<uint8_t> bmp24_from_rgb(const RgbPicture &picture)
{
    HostVar built{nullptr, 0};
    if (!tolvan_picture_build_rgb(&built, tolvan_heap_allocate, picture.width, picture.height,
                                  picture.pixels.data(), 0)) {
        return {};
    }
    tolvan_put_le32(static_cast<uint8_t *>(built.data) + TOLVAN_BMP_X_PELS_AT, 2835);  // 72 dots per inch
    tolvan_put_le32(static_cast<uint8_t *>(built.data) + TOLVAN_BMP_Y_PELS_AT, 2835);
    tolvan_put_le32(static_cast<uint8_t *>(built.data) + TOLVAN_BMP_CLR_USED_AT, 0);
    const uint8_t *bytes = static_cast<const uint8_t *>(built.data);
    std::vector<uint8_t> bmp(bytes, bytes + built.length);
    tolvan_heap_release(built.data, built.length);
    return bmp;
}

namespace {

// The photo's coordinate for a piece's coordinate at offset from the
// photo's origin, mirrored at the photo's edges (period 2 x size).
uint32_t mirrored(int64_t at, uint32_t size)
{
    int64_t period = 2 * static_cast<int64_t>(size);
    int64_t in = ((at % period) + period) % period;
    return static_cast<uint32_t>(in < size ? in : period - 1 - in);
}

} // namespace

RgbPicture photo_piece(const RgbPicture &photo, uint32_t width, uint32_t height)
{
    RgbPicture piece;
    piece.width = width;
    piece.height = height;
    piece.pixels.resize(static_cast<size_t>(width) * height * 3);
    // The piece's centre on the photo's centre.
    int64_t left = (static_cast<int64_t>(photo.width) - width) / 2;
    int64_t top = (static_cast<int64_t>(photo.height) - height) / 2;
    uint8_t *out = piece.pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *row = photo.pixels.data() + static_cast<size_t>(mirrored(top + y, photo.height)) * photo.width * 3;
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            const uint8_t *pixel = row + static_cast<size_t>(mirrored(left + x, photo.width)) * 3;
            out[0] = pixel[0];
            out[1] = pixel[1];
            out[2] = pixel[2];
        }
    }
    return piece;
}

RgbPicture rgb_from_bmp(const std::vector<uint8_t> &bmp)
{
    RgbPicture picture;
    HostVar held{const_cast<uint8_t *>(bmp.data()), static_cast<uint32_t>(bmp.size())};
    uint32_t bits = tolvan_picture_bits(&held);
    if (bmp.size() < TOLVAN_BMP_HEADERS_SIZE || bmp[0] != 'B' || bmp[1] != 'M' || (bits != 8 && bits != 24)) {
        return picture;
    }
    const uint8_t *palette = tolvan_picture_palette(&held);
    uint32_t width = tolvan_picture_width(&held);
    uint32_t height = tolvan_picture_height(&held);
    if ((bits == 8 && palette == nullptr) || (height != 0 && tolvan_picture_row(&held, 0) == nullptr)) {
        return picture;  // the rows or the palette do not lie inside the file
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t *stored = tolvan_picture_row(&held, r);
        uint8_t *out = &picture.pixels[static_cast<size_t>(r) * width * 3];
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            const uint8_t *bgr = bits == 8 ? palette + 4 * stored[x] : stored + 3 * x;
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
        }
    }
    return picture;
}
