#pragma once
// WebSound: what the app plays (platform/media/SoundFeed), heard through Web Audio. Browsers let a
// page sound only after the user touched it: the audio starts suspended and the first touch resumes
// it. No Web Audio: open() gives nullptr and the app runs silent.
//
// Requires: the main thread (Web Audio calls the mixer there too); one per page.

#include <memory>

#include "platform/media/sound_feed.h"

namespace snowy::web {

class WebSound {
 public:
  static std::unique_ptr<WebSound> open();
  ~WebSound();
  WebSound(const WebSound&) = delete;
  WebSound& operator=(const WebSound&) = delete;

  void join(World& world) { feed_->join(world); }

 private:
  WebSound() = default;
  std::unique_ptr<SoundFeed> feed_;
};

}  // namespace snowy::web
