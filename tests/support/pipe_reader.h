// A reader that goes away: the writer into a FIFO meets a closed end once
// the pipe is full, as a host writing to a pipeline that ended does. POSIX
// only.
#pragma once

#ifndef _WIN32
#include <string>
#include <thread>

// Opens fifo for reading in a thread of its own, reads one byte and
// closes it; join the thread once the writing is done.
std::thread one_byte_reader(const std::string &fifo);
#endif
