/*
 * Web Audio pulls samples through mix(), which reaches the open sound's mixer by a file-level
 * pointer.
 */
#include "web/web_sound.h"

#include "web/browser_calls.h"

namespace snowy::web {
namespace {

SoundMixer* playing = nullptr;  // the page's one mixer, called by Web Audio

void mix(float* out, int frames) {
  if (playing)
    playing->mix(out, frames);
  else
    for (int i = 0; i < frames * 2; ++i) out[i] = 0;
}

}  // namespace

std::unique_ptr<WebSound> WebSound::open() {
  int rate = snowy_web_audio_open(mix);
  if (rate <= 0) return nullptr;
  std::unique_ptr<WebSound> sound(new WebSound());
  sound->feed_ = std::make_unique<SoundFeed>(rate);
  playing = &sound->feed_->mixer();
  return sound;
}

// Runs before feed_ is destroyed, so a later callback writes silence instead of reaching a dead
// mixer.
WebSound::~WebSound() { playing = nullptr; }

}  // namespace snowy::web
