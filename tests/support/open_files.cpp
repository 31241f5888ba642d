// Open files are counted from the process's descriptor folder on Linux.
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
#else
int open_file_count()
{
    return -1;
}
#endif
