#pragma once
// What tracking says of a printed sheet when it changes: recognised, or not and why.

#include <string>

namespace SARF {

struct Recognition {
  bool recognised = false;
  std::string reason;  // why the sheet is not recognised; "" while it is

  bool operator==(const Recognition&) const = default;
};

// The reason given when tracking of a sheet found before becomes limited.
inline constexpr const char* kTrackingLimited =
    "tracking is limited: the sheet is out of view or seen too poorly";

}  // namespace SARF
