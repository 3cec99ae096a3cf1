#pragma once
// WindowSound: what the app plays (SoundFeed), heard through SDL's audio: mixed by us
// (SoundMixer) from their 16-bit PCM clips.
//
// At the end of each frame the sounds of the World are handed to the mixer, which SDL's audio
// thread plays. No audio device: open() says why and the app runs silent.
//
// Ownership: one per window; join() plugs it into each World the window serves. Requires: the
// main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/sound_feed.h"

namespace snowy {
class World;
}

namespace snowy::host {

class WindowSound {
 public:
  // Opens the default audio device; nullptr with `error` saying why when there is none.
  static std::unique_ptr<WindowSound> open(std::string& error);
  ~WindowSound();
  WindowSound(const WindowSound&) = delete;
  WindowSound& operator=(const WindowSound&) = delete;

  // Follows the sounds of this World from now on (each launch).
  void join(World& world);
  SoundMixer& mixer() { return feed_->mixer(); }

 private:
  WindowSound() = default;

  uint32_t device_ = 0;
  std::unique_ptr<SoundFeed> feed_;
};

}  // namespace snowy::host
