// The TOLVAN benchmark: JpegLoad and JpegSave called through the module's
// boundary, each beside a bare loop over the same JPEG library with the
// same settings, on photo-like pictures of 0.3 to 48 megapixels. Every
// timed call also records its peak heap use (the picture block included),
// as the counter "peak", and its user and system processor seconds apart,
// as "user" and "sys"; loads record the picture size as "block".
//
//   tolvan_bench [--pictures=DIR] [--sizes=0.3MP,2MP,...] [--check=all|small|none]
//                [--smoke] [benchmark flags]
//   tolvan_bench --make-pictures=DIR [--from-photo=BMP] [--sizes=...]
//                 (of the made scene, or pieces of a photo: photo_piece)
//   tolvan_bench --list-sizes      (one line each: label, width, height)
//   tolvan_bench --list-modes      (one line each: load label, scale_num)
//
// Without --pictures the pictures are made in a temporary folder that is
// removed at the end. --smoke is the quick run of the test suite: the
// smallest picture, three iterations of each call, every result checked.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bare_codec.h"
#include "stock_bare.h"
#include "bench_host.h"
#include "bench_subjects.h"
#include "counting_malloc.h"
#include "photo_pictures.h"

namespace {

// Filled once by main before anything is made, checked or timed; the benchmark functions reach it
// here instead of through their arguments.
BenchModule module;
// Set by fail() and read by main after the run, so that one failed call turns into a non-zero exit
// status.
bool call_failed = false;

// A call's peak heap use above what was live when it began, and the
// processor time it took, user and system apart (page faults and the
// kernel's clearing of fresh pages show as system time).
struct PeakMeter {
    // One meter serves all iterations of a benchmark: the highest peak is kept as a maximum, while
    // the processor seconds add up and are divided only in report().
    int64_t before = 0;
    int64_t highest = 0;
    double user_seconds = 0;
    double system_seconds = 0;
    rusage usage_before{};
    void start()
    {
        // The live bytes are noted before the peak is restarted, and the processor time is read
        // last, so the meter's own bookkeeping stays out of the measured seconds.
        before = counted_live_bytes();
        counted_peak_restart();
        getrusage(RUSAGE_SELF, &usage_before);
    }
    void stop()
    {
        rusage usage_after{};
        // Read first, mirroring start(), so the work of stop() is not charged to the call.
        getrusage(RUSAGE_SELF, &usage_after);
        user_seconds += seconds_between(usage_before.ru_utime, usage_after.ru_utime);
        system_seconds += seconds_between(usage_before.ru_stime, usage_after.ru_stime);
        // Memory already live does not count: with 10 MB live at the start and a peak of 58 MB,
        // the call is given 48 MB.
        int64_t peak = counted_peak_bytes() - before;
        highest = peak > highest ? peak : highest;
    }
    // The microsecond difference may be negative and still adds up correctly: from 1.9 s to 2.1 s
    // gives 1 second plus -800000 microseconds, which is 0.2 s.
    static double seconds_between(timeval a, timeval b)
    {
        return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_usec - a.tv_usec) / 1e6;
    }
    // The counters every benchmark reports: peak, and user and system
    // seconds per call.
    void report(benchmark::State &state) const
    {
        state.counters["peak"] = static_cast<double>(highest);
        // kAvgIterations makes the library divide the summed seconds by the iteration count; the
        // peak above is a maximum and must not be divided.
        state.counters["user"] = benchmark::Counter(user_seconds, benchmark::Counter::kAvgIterations);
        state.counters["sys"] = benchmark::Counter(system_seconds, benchmark::Counter::kAvgIterations);
    }
};

// The 64-bit parameters widen 32-bit sizes before the product is formed. A 640 x 480 picture gives
// 0.3072.
double megapixels(uint64_t width, uint64_t height)
{
    return static_cast<double>(width * height) / 1e6;
}

// The size of the picture a load makes, for the table and the plot.
double output_megapixels(const Subject *subject, LoadMode mode)
{
    // Each side is scaled on its own, by the same helper that bare_picture_bytes uses, so the two
    // counters describe one output size.
    return megapixels(scaled_length(subject->size.width, mode.scale_num),
                      scaled_length(subject->size.height, mode.scale_num));
}

// The bytes of the bare loop's picture buffer: its rows without headers.
uint64_t bare_picture_bytes(const Subject *subject, LoadMode mode)
{
    // Taken at 8 bits per pixel, like the BMP that JpegLoad gives, so the bare figure can be set
    // beside the module's block.
    uint64_t stride = tolvan_bmp_stride(scaled_length(subject->size.width, mode.scale_num), 8);
    return stride * scaled_length(subject->size.height, mode.scale_num);
}

// SkipWithError marks the benchmark as failed but does not leave the caller's loop, so each caller
// breaks out right after this.
void fail(benchmark::State &state, const std::string &what)
{
    call_failed = true;
    state.SkipWithError(what.c_str());
}

// The module is given width and height limits, not a scale, so the mode's scale_num is first
// turned into limits. This happens outside the timed loop.
void load_through_module(benchmark::State &state, const Subject *subject, LoadMode mode)
{
    uint32_t max_width = 0, max_height = 0;
    limits_for_scale(subject->size.width, subject->size.height, mode.scale_num, &max_width,
                     &max_height);
    PeakMeter meter;
    uint32_t block = 0;
    for (auto _ : state) {
        // Each iteration starts from an empty variable, because the block of the previous one has
        // been released.
        HostVar picture{nullptr, 0};
        meter.start();
        uint8_t result = bench_load(module, subject->files.jpeg, &picture, max_width, max_height);
        // Stopping before the release keeps it out of the processor seconds. The library's wall
        // time covers the whole loop body, the release and the meter included.
        meter.stop();
        if (result != TOLVAN_OK) {
            fail(state, "JpegLoad gave " + std::to_string(result) + ": " + take_module_messages());
            break;
        }
        block = picture.length;
        release_picture(&picture);
    }
    meter.report(state);
    // The length from the last successful load; it stays 0 if the first call failed.
    state.counters["block"] = block;
    state.counters["MP"] = output_megapixels(subject, mode);
}

using BareDecodeFn = bool (*)(const std::string &, unsigned, BareDecoded *);
using BareEncodeFn = bool (*)(const std::string &, const uint8_t *, uint32_t, uint32_t, int);

// A bare loop over the module's library (bare_decode) or the stock one.
void load_bare(benchmark::State &state, const Subject *subject, LoadMode mode, BareDecodeFn decode)
{
    // The same loop times both libraries; only the decode function passed in differs, so a gap
    // between the "bare" and "stock" rows comes from the build behind it.
    PeakMeter meter;
    for (auto _ : state) {
        meter.start();
        bool decoded = decode(subject->files.jpeg, mode.scale_num, nullptr);
        meter.stop();
        if (!decoded) {
            fail(state, "the bare decode failed");
            break;
        }
    }
    meter.report(state);
    // Computed, not measured: the decode is given no place to hand back a picture and returns only
    // success or failure.
    state.counters["block"] = static_cast<double>(bare_picture_bytes(subject, mode));
    state.counters["MP"] = output_megapixels(subject, mode);
}

// Every iteration writes to the same path. The "-tolvan" and "-bare" endings keep the module's
// output apart from that of the bare loops.
void save_through_module(benchmark::State &state, const Subject *subject, const SaveInput *input)
{
    std::string out = subject->out_dir + "/" + subject->size.label + "-" + input->label + "-tolvan.jpg";
    // Wraps the input's own bytes without copying, so nothing is released here: the vector keeps
    // ownership. The const_cast is needed because HostVar, which also receives pictures, holds a
    // non-const pointer.
    HostVar picture{const_cast<uint8_t *>(input->bmp.data()), static_cast<uint32_t>(input->bmp.size())};
    PeakMeter meter;
    for (auto _ : state) {
        meter.start();
        uint8_t result = bench_save(module, out, &picture);
        meter.stop();
        if (result != TOLVAN_OK) {
            fail(state, "JpegSave gave " + std::to_string(result) + ": " + take_module_messages());
            break;
        }
    }
    meter.report(state);
    state.counters["block"] = static_cast<double>(input->bmp.size());
    state.counters["MP"] = megapixels(input->rgb.width, input->rgb.height);
}

// Feeds the encoder plain RGB rows where the module gets a BMP image, so "block" here counts bytes
// without BMP headers.
void save_bare(benchmark::State &state, const Subject *subject, const SaveInput *input, BareEncodeFn encode)
{
    std::string out = subject->out_dir + "/" + subject->size.label + "-" + input->label + "-bare.jpg";
    PeakMeter meter;
    for (auto _ : state) {
        meter.start();
        // The quality has to be spelled out, because a call through a function pointer cannot use
        // the default argument of the declaration.
        bool encoded = encode(out, input->rgb.pixels.data(), input->rgb.width, input->rgb.height, 0);
        meter.stop();
        if (!encoded) {
            fail(state, "the bare encode failed");
            break;
        }
    }
    meter.report(state);
    state.counters["block"] = static_cast<double>(input->rgb.pixels.size());
    state.counters["MP"] = megapixels(input->rgb.width, input->rgb.height);
}

// Wall time, not processor time, decides how long a benchmark runs and what it reports. A smoke
// run fixes the count at 3 instead of letting the library choose it.
void tune(benchmark::internal::Benchmark *bench, bool smoke)
{
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
    if (smoke) {
        bench->Iterations(3);
    }
}

// Registration stores the addresses of the subjects and their save inputs, and the benchmarks use
// them later. The vectors must therefore not grow, shrink or go away until the run is over; the
// load mode is passed by value. Names come out as "load-", the mode label, "/12MP" and "/tolvan",
// "/bare" or "/stock", which benchmark filters can select on.
void register_benchmarks(std::vector<Subject> &subjects, bool smoke)
{
    for (Subject &subject : subjects) {
        std::string size = subject.size.label;
        for (const LoadMode &mode : load_modes()) {
            std::string name = std::string("load-") + mode.label + "/" + size;
            tune(benchmark::RegisterBenchmark((name + "/tolvan").c_str(), load_through_module,
                                              &subject, mode), smoke);
            tune(benchmark::RegisterBenchmark((name + "/bare").c_str(), load_bare, &subject, mode,
                                              bare_decode), smoke);
            tune(benchmark::RegisterBenchmark((name + "/stock").c_str(), load_bare, &subject, mode,
                                              stock_bare_decode), smoke);
        }
        for (const SaveInput &input : subject.saves) {
            std::string name = std::string("save-") + input.label + "/" + size;
            tune(benchmark::RegisterBenchmark((name + "/tolvan").c_str(), save_through_module,
                                              &subject, &input), smoke);
            tune(benchmark::RegisterBenchmark((name + "/bare").c_str(), save_bare, &subject, &input,
                                              bare_encode), smoke);
            tune(benchmark::RegisterBenchmark((name + "/stock").c_str(), save_bare, &subject, &input,
                                              stock_bare_encode), smoke);
        }
    }
}

struct Options {
    std::string pictures;       // folder of pictures, kept
    std::string make_pictures;  // only make the pictures here
    std::string from_photo;     // ... from this 24-bit BMP of a photo
    std::vector<std::string> sizes;
    // "small" checks only pictures of up to two million pixels, "all" checks each one and "none"
    // skips the comparison.
    std::string check = "small";
    bool smoke = false;
    bool list_sizes = false;
    bool list_modes = false;
};

// Empty items are dropped: "0.3MP,,2MP" gives "0.3MP" and "2MP", and an empty string gives an
// empty list.
std::vector<std::string> split_list(const std::string &list)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        if (comma > start) {
            items.push_back(list.substr(start, comma - start));
        }
        // For the last item comma equals the list's size, so start moves one past it and ends the
        // loop.
        start = comma + 1;
    }
    return items;
}

// Takes this program's own options out of argv, leaving the benchmark
// library's; returns false on a bad one.
bool take_options(int *argc, char **argv, Options *options)
{
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char *prefix) { return arg.substr(std::strlen(prefix)); };
        if (arg.rfind("--pictures=", 0) == 0) {
            options->pictures = value("--pictures=");
        } else if (arg.rfind("--make-pictures=", 0) == 0) {
            options->make_pictures = value("--make-pictures=");
        } else if (arg.rfind("--from-photo=", 0) == 0) {
            options->from_photo = value("--from-photo=");
        } else if (arg.rfind("--sizes=", 0) == 0) {
            options->sizes = split_list(value("--sizes="));
        } else if (arg.rfind("--check=", 0) == 0) {
            options->check = value("--check=");
            if (options->check != "all" && options->check != "small" && options->check != "none") {
                std::fprintf(stderr, "--check takes all, small or none\n");
                return false;
            }
        } else if (arg == "--smoke") {
            options->smoke = true;
        } else if (arg == "--list-sizes") {
            options->list_sizes = true;
        } else if (arg == "--list-modes") {
            options->list_modes = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    if (options->smoke) {
        options->sizes = {picture_sizes().front().label};
        options->check = "all";
    }
    if (options->sizes.empty()) {
        for (const PictureSize &size : picture_sizes()) {
            options->sizes.push_back(size.label);
        }
    }
    for (const std::string &label : options->sizes) {
        if (find_picture_size(label) == nullptr) {
            std::fprintf(stderr, "no picture size %s (there are:", label.c_str());
            for (const PictureSize &size : picture_sizes()) {
                std::fprintf(stderr, " %s", size.label);
            }
            std::fprintf(stderr, ")\n");
            return false;
        }
    }
    return true;
}

std::string make_temporary_folder()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/tolvan-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy. An empty string tells the caller that it failed, with errno still set.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!take_options(&argc, argv, &options)) {
        return 2;
    }
    if (options.list_sizes) {
        for (const PictureSize &size : picture_sizes()) {
            std::printf("%s %u %u\n", size.label, size.width, size.height);
        }
        return 0;
    }
    if (options.list_modes) {
        for (const LoadMode &mode : load_modes()) {
            std::printf("%s %u\n", mode.label, mode.scale_num);
        }
        return 0;
    }
    std::string module_path = default_module_path();
    if (!load_bench_module(module_path, &module)) {
        return 1;
    }

    if (!options.make_pictures.empty()) {
        std::filesystem::create_directories(options.make_pictures);
        RgbPicture photo;
        if (!options.from_photo.empty()) {
            photo = rgb_from_bmp(read_whole_file(options.from_photo));
            if (photo.width == 0) {
                std::fprintf(stderr, "%s: not a 24-bit or 8-bit BMP\n", options.from_photo.c_str());
                return 1;
            }
        }
        for (const std::string &label : options.sizes) {
            if (!make_picture_files(module, options.make_pictures, *find_picture_size(label),
                                    options.from_photo.empty() ? nullptr : &photo)) {
                return 1;
            }
        }
        return 0;
    }

    bool temporary = options.pictures.empty();
    std::string dir = temporary ? make_temporary_folder() : options.pictures;
    if (dir.empty()) {
        std::perror("cannot make a temporary folder");
        return 1;
    }
    std::filesystem::create_directories(dir);

    bool ok = true;
    std::vector<Subject> subjects(options.sizes.size());
    for (size_t i = 0; i < options.sizes.size() && ok; ++i) {
        const PictureSize &size = *find_picture_size(options.sizes[i]);
        ok = make_picture_files(module, dir, size) && load_subject(dir, size, &subjects[i]);
        bool small = static_cast<uint64_t>(size.width) * size.height <= 2'000'000;
        if (ok && (options.check == "all" || (options.check == "small" && small))) {
            ok = check_subject(module, subjects[i]);
            std::fprintf(stderr, "%s: JpegLoad and JpegSave %s the bare loops\n", size.label,
                         ok ? "match" : "do not match");
        }
    }

    if (ok) {
        std::fprintf(stderr, "module: %s\npictures: %s\n", module_path.c_str(), dir.c_str());
        register_benchmarks(subjects, options.smoke);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            ok = false;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            ok = !call_failed;
        }
    }
    if (temporary) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return ok ? 0 : 1;
}
