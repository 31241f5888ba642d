// Fuzzes the host kit's frame reader: an input is a JPEG file's bytes. The
// reader must read no byte outside them, give the same answer from memory
// and from a file (a private file of the kit's, rewritten for each input),
// and answer only what a frame header can hold: a width and height
// of 1 to 65535, a frame marker (SOF0 to SOF15 less DHT, JPG and DAC), a
// block size of 0 to 16, progressive exactly for the progressive markers,
// and a frame all zero when it answers 0. The kit's code is compiled into
// this target, instrumented; built 64-bit and 32-bit.
#define TOLVAN_HOST_IMPLEMENTATION
#include "tolvan_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "kit frame fuzzer: %s\n", what);
    std::abort();
}

TolvanPrivateFile input_file;

void remove_input_file()
{
    tolvan_private_file_remove(&input_file);
}

bool is_frame_marker(uint32_t marker)
{
    return marker >= 0xC0u && marker <= 0xCFu && marker != 0xC4u && marker != 0xC8u && marker != 0xCCu;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // In memory where the system has a memory file system: rewriting a
    // file on disk for every input costs more than the reading.
    int error = 0;
    const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (!tolvan_private_file_make(&input_file, folder, &error)) {
        std::fprintf(stderr, "kit frame fuzzer: no private file (%s)\n", std::strerror(error));
        std::exit(1);
    }
    std::atexit(remove_input_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A block of exactly the input's size, so the sanitizer sees its end.
    uint8_t *block = static_cast<uint8_t *>(std::malloc(size == 0 ? 1 : size));
    if (size != 0) {
        std::memcpy(block, data, size);
    }
    TolvanJpegFrame frame, from_file;
    int found = tolvan_jpeg_frame_parse(size == 0 ? nullptr : block, size, &frame);
    std::free(block);
    if (found) {
        if (frame.width == 0 || frame.width > 65535u || frame.height == 0 || frame.height > 65535u) fail("a size no header holds");
        if (!is_frame_marker(frame.marker)) fail("not a frame marker");
        if (frame.block_size > 16u) fail("a block size past 16");
        bool progressive = frame.marker == 0xC2u || frame.marker == 0xC6u || frame.marker == 0xCAu || frame.marker == 0xCEu;
        if ((frame.progressive != 0) != progressive) fail("progressive does not follow the marker");
        if (frame.components > 255u || frame.precision > 255u) fail("a byte field past 255");
    } else {
        static const TolvanJpegFrame zero = {};
        if (std::memcmp(&frame, &zero, sizeof frame) != 0) fail("a frame not zeroed on 0");
    }
    if (ftruncate(input_file.descriptor, 0) != 0 ||
        (size != 0 && pwrite(input_file.descriptor, data, size, 0) != static_cast<ssize_t>(size))) {
        fail("cannot rewrite the input file");
    }
    int found_in_file = tolvan_jpeg_frame_read(input_file.name, &from_file);
    if (found_in_file != found || std::memcmp(&frame, &from_file, sizeof frame) != 0) {
        fail("the file and the memory give different frames");
    }
    return 0;
}
