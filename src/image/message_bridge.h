// The library-facing side of the host boundary: the JPEG library's error
// manager, carrying each call's host table. Library messages go to the
// print service of the call whose library object raised them, and a fatal
// library error returns to the calling entry point's recovery point
// instead of ending the process.
#pragma once

#include <csetjmp>

#include "image/jpeg_library.h"
#include "tolvan.h"

// A call's error record: the library's error manager first, so the hooks
// can reach the rest from the manager's address, then the call's recovery
// context and the host table the call was given. Each call has its own, on
// its own stack; the module keeps no table between calls.
struct LibraryErrorRecord {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
    const HostServices *host;
};

// Fills the record with the library's standard error routines, replaces the
// message and error-exit hooks with the bridge's, and keeps host in the
// record for the message hook. Returns the manager for the library object's
// err field. The caller then establishes the recovery point with
// setjmp(record->recovery); a return to it has the value 1.
jpeg_error_mgr *message_bridge_install(LibraryErrorRecord *record, const HostServices *host);
