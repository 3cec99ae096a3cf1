/*
 * Keeps the playback position of one clip and decides when it starts, wraps or ends; no sound is
 * produced here. play() sets playing_ and time_, advance() moves them on, and audible_volume()
 * reports silence whenever playing_ is false.
 */
#include "platform/media/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

namespace snowy {

void AudioSource::declare_fields(Fields& fields) {
  fields.add("mute", mute);
  fields.add("loop", loop);
  fields.add_number(
      "volume", [this] { return format_field_value(volume_); },
      [this](double v) { set_volume(static_cast<float>(v)); });
  fields.add_flag(
      "playing", [this] { return format_field_value(playing_); },
      [this](bool play_it) { play_it ? play() : stop(); });
}

void AudioSource::set_volume(float volume) {
  // NaN or infinity keeps the old volume; std::clamp alone would let NaN through.
  volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : volume_;
}

void AudioSource::play() {
  time_ = 0;
  playing_ = clip != nullptr && clip->duration_seconds() > 0 && is_active_and_enabled();
}

void AudioSource::stop() {
  playing_ = false;
  time_ = 0;
}

// Keeps time_, which stop() resets.
void AudioSource::pause() { playing_ = false; }

float AudioSource::audible_volume() const {
  return playing_ && !mute && is_active_and_enabled() ? volume_ : 0;
}

void AudioSource::awake() {
  if (!clip_path.empty()) {
    AudioClipResult read = read_wav_file(clip_path);
    clip = read.clip;
    if (!read.ok() && find_services(world()) && find_services(world())->log)
      find_services(world())->log->error("AudioSource on \"" + object().name() +
                                         "\" has no clip: " + read.error);
  }
  // Comes after the read, since play() starts nothing without a clip.
  if (play_on_awake) play();
}

void AudioSource::advance(double seconds) {
  if (!playing_ || !clip) return;
  const double length = clip->duration_seconds();
  time_ += seconds;
  if (time_ < length) return;
  if (loop && length > 0) {
    // One step may span several laps: 4.5 s in a 2 s clip lands at 0.5 s.
    time_ = std::fmod(time_, length);
  } else {
    time_ = 0;
    playing_ = false;
  }
}

}  // namespace snowy
