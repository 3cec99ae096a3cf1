#pragma once
// The entries as CSV for the jury: one header line, then one line per entry, fields quoted
// where needed. A text that a spreadsheet would run as a formula (starting with =, +, -, @, a tab
// or a carriage return) is written with a leading apostrophe, so that opening the file runs
// nothing a family typed.

#include <string>
#include <vector>

#include "server/storage.h"

namespace snowy::server {

std::string entries_csv(const std::vector<Entry>& entries);
// One field: quoted when it holds a comma, a quote or a line break; formula starts defused.
std::string csv_field(const std::string& text);

}  // namespace snowy::server
