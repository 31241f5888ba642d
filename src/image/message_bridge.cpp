// Message and error-exit hooks for the JPEG library's error manager. The
// library decides which messages are output (with the standard trace level,
// only the first warning of an object and every fatal error); the hook
// formats each with the library's own routine and prints it, then "\r\n",
// through the host table in the error record of the library object that
// raised it, so messages of calls running at once, or of a call made from
// inside another's allocate, never cross. A table whose print slot is null
// gets no messages.
#include "image/message_bridge.h"

namespace {

const LibraryErrorRecord *record_of(j_common_ptr cinfo)
{
    return reinterpret_cast<const LibraryErrorRecord *>(cinfo->err);
}

void print_library_message(j_common_ptr cinfo)
{
    const HostServices *host = record_of(cinfo)->host;
    if (host == nullptr || host->print == nullptr) {
        return;
    }
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    host->print(text);
    host->print("\r\n");
}

[[noreturn]] void return_to_recovery_point(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    LibraryErrorRecord *record = reinterpret_cast<LibraryErrorRecord *>(cinfo->err);
    std::longjmp(record->recovery, 1);
}

} // namespace

jpeg_error_mgr *message_bridge_install(LibraryErrorRecord *record, const HostServices *host)
{
    jpeg_error_mgr *manager = jpeg_std_error(&record->manager);
    manager->error_exit = return_to_recovery_point;
    manager->output_message = print_library_message;
    record->host = host;
    return manager;
}
