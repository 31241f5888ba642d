// Message and error-exit hooks for the JPEG library's error manager. The
// library decides which messages are output (with the standard trace level,
// only the first warning of an object and every fatal error); the hook
// formats each with the library's own routine and prints it through the
// recorded host table, then "\r\n".
#include "host/message_bridge.h"

#include "host/host_table.h"

namespace {

void print_library_message(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    const HostServices *host = host_table_current();
    if (host != nullptr) {
        host->print(text);
        host->print("\r\n");
    }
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
    host_table_record(host);
    return manager;
}
