// The services this host lends the module: allocate and release over the
// C heap, and print to stderr, each library message on a line of its own
// labelled with the file the call is about.
#pragma once

#include <string>

#include "tolvan.h"

const HostServices *tool_host_services();

// The label put before each message line the module prints, e.g. the name
// of the file being read.
void set_message_label(const std::string &label);

// The host's own allocate and release, for blocks the host makes itself.
void *TOLVAN_CALL host_allocate(uint32_t size);
void TOLVAN_CALL host_release(void *block, uint32_t size);
