#pragma once
// SoundFeed: what the app plays, handed to a SoundMixer at the end of every frame: every audio
// source and the sound track of every video player, at the volume the app gives them (a muted,
// stopped or disabled source is silent), and the click sounds of the UI (MediaSystem's), each once
// from its click at the button's volume scale. The speakers that play the mixer (SDL's audio on a
// desktop, Web Audio in a browser) are the owner's.
//
// Ownership: one per device; join() plugs it into each World the device runs. Requires: the
// main thread.

#include <list>
#include <memory>
#include <vector>

#include "platform/core/event.h"
#include "platform/media/sound_mixer.h"

namespace snowy {

class World;

class SoundFeed {
 public:
  explicit SoundFeed(int sample_rate) : mixer_(sample_rate) {}
  SoundFeed(const SoundFeed&) = delete;
  SoundFeed& operator=(const SoundFeed&) = delete;

  // Follows the sounds of this World from now on (each launch).
  void join(World& world);
  SoundMixer& mixer() { return mixer_; }

 private:
  void gather(World& world);
  void gather_clicks(World& world, std::vector<SoundMixer::Voice>& voices);
  std::shared_ptr<const AudioClip> keep(const AudioClip* clip);

  SoundMixer mixer_;
  // Copies of video sound tracks (players lend theirs by pointer only), by the player's clip.
  struct Kept {
    const AudioClip* source;
    std::shared_ptr<const AudioClip> copy;
  };
  std::vector<Kept> kept_;
  // Click sounds still sounding (a list, so that each keeps its place in memory, which names
  // its voice to the mixer).
  struct Click {
    std::shared_ptr<const AudioClip> clip;
    double start = 0;  // world time of the click
    float volume = 1;
  };
  std::list<Click> clicks_;
  size_t clicks_seen_ = 0;  // of the World's played click sounds
  Connection hook_;
};

}  // namespace snowy
