// The checks of file_checks.h: stat and fstat on POSIX; on Windows the
// volume serial number and file index of an open handle, since stat there
// gives no file numbers. The name checks tell their refusal (report.h).
#include "file_checks.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "report.h"
#include "tolvan_host.h"

namespace {

#ifdef _WIN32

// Turns a path or a standard stream into the identity of the regular file behind it, so that two
// routes to one file can be recognised by same_file. Each platform has one helper that decides
// what counts as a regular file, and the public functions only fetch a handle, descriptor or stat
// result for it. Whatever fails or is no regular file comes back with known false. The remaining
// checks ask about folders and terminals and keep no state.
FileIdentity identity_of_handle(HANDLE handle)
{
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION facts;
    // The handle must be tested before it is used, and the disk test turns away pipes and
    // consoles. Folders pass as disk files, so they need the attribute test.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &facts) == 0 ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return identity;
    }
    identity.known = true;
    identity.device = facts.dwVolumeSerialNumber;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
    identity.number = static_cast<uint64_t>(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow;
    return identity;
}

#else

FileIdentity identity_of_facts(int result, const struct stat &facts)
{
    FileIdentity identity;
    // The result is tested first because facts holds nothing usable after a failed call.
    if (result == 0 && S_ISREG(facts.st_mode)) {
        identity.known = true;
        identity.device = static_cast<uint64_t>(facts.st_dev);
        identity.number = static_cast<uint64_t>(facts.st_ino);
    }
    return identity;
}

FileIdentity identity_of_descriptor(int descriptor)
{
    struct stat facts;
    int result = fstat(descriptor, &facts);
    return identity_of_facts(result, facts);
}

#endif

} // namespace

FileIdentity identity_of_file(const std::string &path)
{
#ifdef _WIN32
    // Access 0 asks for the file's attributes only, and the share flags let others keep reading,
    // writing or deleting it. The backup flag lets a folder open as well, which identity_of_handle
    // then refuses.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileIdentity identity = identity_of_handle(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return identity;
#else
    struct stat facts;
    int result = stat(path.c_str(), &facts);
    return identity_of_facts(result, facts);
#endif
}

FileIdentity identity_of_standard_input()
{
#ifdef _WIN32
    // The handle belongs to the process, so it is not closed here, unlike the one identity_of_file
    // opens.
    return identity_of_handle(GetStdHandle(STD_INPUT_HANDLE));
#else
    return identity_of_descriptor(STDIN_FILENO);
#endif
}

FileIdentity identity_of_standard_output()
{
#ifdef _WIN32
    return identity_of_handle(GetStdHandle(STD_OUTPUT_HANDLE));
#else
    return identity_of_descriptor(STDOUT_FILENO);
#endif
}

bool same_file(const FileIdentity &a, const FileIdentity &b)
{
    // Both known flags must be tested, since two missing files both carry device 0 and number 0
    // and would otherwise look equal.
    return a.known && b.known && a.device == b.device && a.number == b.number;
}

bool is_folder(const std::string &path)
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path.c_str());
    // The failure value has every bit set, the folder bit among them, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat facts;
    return stat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
#endif
}

bool standard_output_is_terminal()
{
#ifdef _WIN32
    // _isatty also answers yes for NUL; only a console is a terminal here.
    DWORD mode;
    // The call succeeds only for a console handle; the mode it reads is not used.
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
    return isatty(STDOUT_FILENO) == 1;
#endif
}

bool name_fits_module(const std::string &name)
{
    if (tolvan_name_fits(name.c_str())) {
        return true;
    }
    report_error("file name of " + std::to_string(name.size()) + " bytes refused: the module keeps only the first " +
                 std::to_string(TOLVAN_HOST_NAME_MAX) + ", which would name another file");
    return false;
}

bool refused_folder_input(const std::string &name, const std::string &path)
{
    if (!is_folder(path)) {
        return false;
    }
    report_error(name + ": is a folder, not a file");
    return true;
}
