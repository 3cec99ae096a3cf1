#pragma once
// The app's side of the entry lookup: what every reader of the entry layout does first. The
// request, the split and the layouts themselves are protocol/entry_lookup.h.

#include "protocol/entry_lookup.h"

namespace snowy {
class Log;
}

// The six log lines that every entry-layout reader writes first, in order, at error level.
void log_entry_layout(snowy::Log& log, const snowy::protocol::EntryLayout& entry);
