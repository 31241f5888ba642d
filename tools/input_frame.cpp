// Reading a regular file's JPEG frame: the file is opened without waiting
// (a FIFO opens at once, with no writer), seen to be regular on the open
// descriptor, and read only as far as the frame and first scan headers,
// in growing pieces parsed by the kit's frame reader.
#include "input_frame.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
int open_for_reading(const char *path)
{
    return _open(path, _O_RDONLY | _O_BINARY);
}
bool is_regular(int descriptor)
{
    struct _stat64 facts;
    return _fstat64(descriptor, &facts) == 0 && (facts.st_mode & _S_IFMT) == _S_IFREG;
}
long read_some(int descriptor, uint8_t *into, size_t size)
{
    return _read(descriptor, into, static_cast<unsigned>(size));
}
void close_descriptor(int descriptor)
{
    _close(descriptor);
}
#else
int open_for_reading(const char *path)
{
    return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}
bool is_regular(int descriptor)
{
    struct stat facts;
    return fstat(descriptor, &facts) == 0 && S_ISREG(facts.st_mode);
}
long read_some(int descriptor, uint8_t *into, size_t size)
{
    return static_cast<long>(read(descriptor, into, size));
}
void close_descriptor(int descriptor)
{
    close(descriptor);
}
#endif

} // namespace

bool read_frame_of_regular_file(const std::string &path, TolvanJpegFrame *frame)
{
    int descriptor = open_for_reading(path.c_str());
    if (descriptor < 0) {
        return false;
    }
    if (!is_regular(descriptor)) {
        close_descriptor(descriptor);
        return false;
    }
    // The headers sit at the start, after whatever metadata segments come
    // first; reading on in doubling pieces keeps the whole read linear.
    std::vector<uint8_t> bytes;
    size_t wanted = 65536;
    bool found = false;
    bool at_end = false;
    while (!at_end) {
        size_t had = bytes.size();
        bytes.resize(wanted);
        size_t filled = had;
        while (filled < wanted) {
            long got = read_some(descriptor, bytes.data() + filled, wanted - filled);
            if (got <= 0) {
                at_end = true;
                break;
            }
            filled += static_cast<size_t>(got);
        }
        bytes.resize(filled);
        found = tolvan_jpeg_frame_parse(bytes.data(), bytes.size(), frame) != 0;
        if (found && frame->block_size != 0) {
            break;
        }
        wanted *= 2;
    }
    close_descriptor(descriptor);
    return found;
}
