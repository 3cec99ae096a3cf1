/*
 * Turns entries into one CSV text: entries_csv writes a row for each and passes the typed texts
 * through csv_field, which defuses a formula first and quotes second.
 */
#include "server/entries_csv.h"

#include <ctime>

namespace snowy::server {
namespace {

std::string utc_time(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // gmtime_r fills the caller's own struct, so exports running on several threads do not share a
  // buffer.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

std::string csv_field(const std::string& text) {
  const bool formula =
      !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  // The apostrophe goes in before the quoting test, so =A1,B1 first becomes '=A1,B1 and is then
  // wrapped in quotes for its comma.
  const std::string value = formula ? std::string(1, '\'').append(text) : text;
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted(1, '"');
  for (char c : value) {
    // A quote inside a quoted field is doubled, or a reader would take it for the end of the
    // field.
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string entries_csv(const std::vector<Entry>& entries) {
  std::string csv =
      "number,state,map,entry name,design concept,contestant,school,age,picture name,uploaded\r\n";
  for (const Entry& e : entries) {
    const EntryTexts& t = e.texts;
    csv += std::to_string(e.number) + "," + std::string(state_name(e.state)) + "," +
           csv_field(e.map) + "," + csv_field(t.name) + "," + csv_field(t.introduction) + "," +
           csv_field(t.user_name) + "," + csv_field(t.school) + "," + csv_field(t.age) + "," +
           csv_field(t.image_name) + "," + utc_time(e.created_at) + "\r\n";
  }
  return csv;
}

}  // namespace snowy::server
