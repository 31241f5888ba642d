// Open files are counted from the process's descriptor folder on Linux; on
// Windows the C runtime's next free descriptor stands for the count.
#include "support/open_files.h"

#if defined(__linux__)
#include <dirent.h>

int open_file_count()
{
    DIR *listing = opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent *entry = readdir(listing)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(listing);
    return count;  // includes the listing's own descriptor, the same each time
}
#elif defined(_WIN32)
#include <fcntl.h>
#include <io.h>

// The descriptor the C runtime would hand out next. The module shares this
// runtime (msvcrt.dll), which always hands out the lowest free descriptor,
// so a stream the module left open moves it.
int open_file_count()
{
    int probe = _open("NUL", _O_RDONLY);
    if (probe >= 0) {
        _close(probe);
    }
    return probe;
}
#else
int open_file_count()
{
    return -1;
}
#endif
