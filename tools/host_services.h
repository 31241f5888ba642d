// The services this host lends the module: the kit's heap allocate and
// release, and a print that puts each library message on stderr on a line
// of its own, labelled with the file the call is about.
#pragma once

#include <string>

#include "tolvan_host.h"

const HostServices *tool_host_services();

// The label put before each message line the module prints, e.g. the name
// of the file being read. Set before each call; it also starts the call's
// record of whether the library printed anything (a warning, on success).
void set_message_label(const std::string &label);
bool library_printed();
