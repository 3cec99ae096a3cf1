#pragma once
// The app's names for the tracking framework's state codes.

namespace SARF {

enum class TrackState : int {
  NeverFind = 0,  // never found
  Lost = 1,       // found before, not tracked well now
  Find = 2,       // tracked
};

}  // namespace SARF
