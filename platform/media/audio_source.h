#pragma once
// AudioSource: plays one clip on its object. Headless it keeps time and state (whether it plays,
// where in the clip it is); a host with speakers reads the same state to make it heard.
//
// Time advances in the media system's step (MediaSystem), by the frame's time, while playing. At
// the clip's end a looping source starts over; any other stops.

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/media/audio_clip.h"

namespace snowy {

class AudioSource : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  std::shared_ptr<const AudioClip> clip;
  // A WAV file read when the object first becomes active (replaces `clip`); "" for none. A file
  // that cannot be read leaves the source without a clip, stopped, and logs why.
  std::string clip_path;
  bool mute = false;
  bool loop = false;
  bool play_on_awake = false;

  static constexpr std::string_view kClassName = "AudioSource";
  // mute, volume, playing (setting it plays from the start or stops), loop.
  void declare_fields(Fields& fields) override;

  float volume() const { return volume_; }
  void set_volume(float volume);  // clamped to 0..1

  // Plays the clip from its start (also while it plays); without a clip nothing plays.
  void play();
  void stop();
  void pause();
  bool playing() const { return playing_; }
  double time() const { return time_; }  // seconds into the clip
  // The loudness a speaker would give it now: 0 when muted, stopped or disabled.
  float audible_volume() const;

  // When the object first becomes active: reads clip_path, then plays if play_on_awake.
  void awake() override;
  void on_disable() override { playing_ = false; }

  // Moves time on by `seconds` while playing (the media system's step).
  void advance(double seconds);

 private:
  float volume_ = 1;
  bool playing_ = false;
  double time_ = 0;
};

}  // namespace snowy
