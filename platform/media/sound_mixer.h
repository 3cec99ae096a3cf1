#pragma once
// SoundMixer: the sounds that play, mixed into the speakers' stereo float samples.
//
// The app keeps the time of each sound; the mixer follows it. set_voices (once a frame, from the
// main thread) says which sounds play, where and how loud; mix (from the audio thread) plays each
// on from where it is and jumps to the app's position only when the two have drifted apart (a
// seek, a restart), so that a sound is continuous across frames. A voice that reaches the end of
// its clip stops, unless it loops. The sum is clipped to -1..1.
//
// Thread safety: set_voices and mix may be called from different threads.

#include <memory>
#include <mutex>
#include <vector>

namespace snowy {

struct AudioClip;

class SoundMixer {
 public:
  // The mixer follows its own clock between frames; it jumps to the app's position only when the
  // two are further apart than this.
  static constexpr double kDriftSeconds = 0.12;

  explicit SoundMixer(int sample_rate) : rate_(sample_rate) {}

  // One sound as the app plays it now.
  struct Voice {
    const void* owner = nullptr;  // the component playing it (identifies the voice)
    std::shared_ptr<const AudioClip> clip;
    double seconds = 0;  // the app's position in the clip
    float volume = 1;    // 0..1
    bool loop = false;
  };
  // The sounds that play from now on (replacing the last list).
  void set_voices(std::vector<Voice> voices);
  size_t voice_count();
  // The sounds playing now, as last set (a copy).
  std::vector<Voice> voices();
  // Writes `frames` stereo frames (left, right) at the mixer's rate.
  void mix(float* out, int frames);
  int sample_rate() const { return rate_; }

 private:
  struct Playing {
    Voice voice;
    double cursor = 0;  // seconds into the clip where the mixer is
  };
  int rate_;
  std::mutex mutex_;
  std::vector<Playing> playing_;  // guarded by mutex_
};

}  // namespace snowy
