#pragma once
// WindowSound: what the app plays, heard through SDL's audio: every audio source and the sound
// track of every video player, at the volume the app gives them (a muted, stopped or disabled
// source is silent), mixed by us (SoundMixer) from their 16-bit PCM clips.
//
// At the end of each frame the sounds of the World are handed to the mixer, which SDL's audio
// thread plays. No audio device: open() says why and the app runs silent.
//
// Ownership: one per window; join() plugs it into each World the window serves. Requires: the
// main thread.

#include <memory>
#include <string>
#include <vector>

#include "host/sound_mixer.h"
#include "platform/core/event.h"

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
  SoundMixer& mixer() { return *mixer_; }

 private:
  WindowSound() = default;
  void gather(World& world);
  std::shared_ptr<const AudioClip> keep(const AudioClip* clip);

  uint32_t device_ = 0;
  std::unique_ptr<SoundMixer> mixer_;
  // Copies of video sound tracks (players lend theirs by pointer only), by the player's clip.
  struct Kept {
    const AudioClip* source;
    std::shared_ptr<const AudioClip> copy;
  };
  std::vector<Kept> kept_;
  Connection hook_;
};

}  // namespace snowy::host
