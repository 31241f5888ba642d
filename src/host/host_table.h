// The module's one piece of state that outlives a call: the host service
// table most recently received by an accepted call. The message hook prints
// through it.
#pragma once

#include "tolvan.h"

void host_table_record(const HostServices *host);
const HostServices *host_table_current();
