// The FIFO reader that reads one byte and closes; see pipe_reader.h.
#include "support/pipe_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

std::thread one_byte_reader(const std::string &fifo)
{
    return std::thread([fifo] {
        int fd = open(fifo.c_str(), O_RDONLY);
        char byte;
        if (fd >= 0) {
            (void)read(fd, &byte, 1);
            close(fd);
        }
    });
}
#endif
