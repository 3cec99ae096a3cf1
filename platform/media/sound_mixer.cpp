/*
 * Sums the current voices into interleaved stereo floats. set_voices() swaps the list while mix()
 * moves each voice's cursor, in seconds, through its clip; one mutex guards both, so they can run
 * on different threads. Every voice must carry a clip, as mix() dereferences it unchecked.
 */
#include "platform/media/sound_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/media/audio_clip.h"

namespace snowy {
namespace {

// The clip's sample of a channel at a fractional frame (linear between frames); a mono clip
// gives its one channel to both.
float sample_at(const AudioClip& clip, double frame, int channel) {
  size_t frames = clip.frame_count();
  size_t i = static_cast<size_t>(frame);
  if (i >= frames) return 0;
  // The last frame has no successor, so it blends with itself.
  size_t j = std::min(i + 1, frames - 1);
  float t = static_cast<float>(frame - static_cast<double>(i));
  size_t channels = static_cast<size_t>(clip.channels);
  size_t c = static_cast<size_t>(std::min(channel, clip.channels - 1));
  float a = clip.samples[i * channels + c], b = clip.samples[j * channels + c];
  return (a + (b - a) * t) / 32768.0f;
}

}  // namespace

void SoundMixer::set_voices(std::vector<Voice> voices) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Playing> next;
  for (Voice& v : voices) {
    Playing p{v, v.seconds};
    // A voice already playing keeps the mixer's cursor while it is within kDriftSeconds of the
    // reported time, so small timing differences cause no audible jump; a larger gap, such as a
    // restart, takes the new time.
    for (const Playing& old : playing_)
      if (old.voice.owner == v.owner && old.voice.clip == v.clip &&
          std::abs(old.cursor - v.seconds) < kDriftSeconds)
        p.cursor = old.cursor;
    next.push_back(std::move(p));
  }
  playing_ = std::move(next);
}

size_t SoundMixer::voice_count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_.size();
}

std::vector<SoundMixer::Voice> SoundMixer::voices() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Voice> out;
  for (const Playing& p : playing_) out.push_back(p.voice);
  return out;
}

void SoundMixer::mix(float* out, int frames) {
  std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
  std::lock_guard<std::mutex> lock(mutex_);
  const double step = 1.0 / rate_;
  for (Playing& p : playing_) {
    const AudioClip& clip = *p.voice.clip;
    if (clip.sample_rate <= 0 || clip.channels <= 0 || clip.frame_count() == 0) continue;
    const double duration = clip.duration_seconds();
    for (int f = 0; f < frames; ++f) {
      if (p.cursor >= duration) {
        if (!p.voice.loop) break;
        // Keeps the overshoot: a cursor of 2.01 in a 2 s clip resumes at 0.01.
        p.cursor = std::fmod(p.cursor, duration);
      }
      double at = p.cursor * clip.sample_rate;
      out[2 * f] += sample_at(clip, at, 0) * p.voice.volume;
      out[2 * f + 1] += sample_at(clip, at, 1) * p.voice.volume;
      // With output at 48000 Hz, a 24000 Hz clip advances half a frame per step, so the
      // interpolation also converts the rate.
      p.cursor += step;
    }
  }
  // Voices add up: 0.8 and 0.7 make 1.5, which is cut to 1.
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace snowy
