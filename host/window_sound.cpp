/*
 * Plays the app's active sounds through an SDL audio device. The device's callback runs on SDL's
 * audio thread and pulls samples from the SoundMixer, while gather() runs at the end of each frame
 * of the joined World. It rebuilds the whole list of voices, so a sound that stops simply drops
 * out.
 */
#include "host/window_sound.h"

#include <SDL.h>

#include "platform/core/world.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"
#include "platform/media/video_player.h"

namespace snowy::host {
namespace {

void audio_callback(void* mixer, Uint8* stream, int bytes) {
  // A stereo float frame takes 8 bytes, so a buffer of 8192 bytes asks the mixer for 1024 frames.
  static_cast<SoundMixer*>(mixer)->mix(reinterpret_cast<float*>(stream),
                                       bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace

std::unique_ptr<WindowSound> WindowSound::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("no audio (") + SDL_GetError() + ")";
    return nullptr;
  }
  std::unique_ptr<WindowSound> sound(new WindowSound());
  // Made before the device opens, because the callback gets a raw pointer to it.
  sound->mixer_ = std::make_unique<SoundMixer>(48000);
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audio_callback;
  want.userdata = sound->mixer_.get();
  // The last 0 allows no changes to the format, so SDL converts for the hardware and the mixer can
  // count on 48000 Hz stereo floats.
  sound->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sound->device_ == 0) {
    error = std::string("no audio device (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(sound->device_, 0);
  return sound;
}

WindowSound::~WindowSound() {
  // Zero when open() failed after making the object; it has already quit the subsystem then.
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // returns once the callback has finished
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void WindowSound::join(World& world) {
  hook_ = world.on(Phase::end_of_frame, [this, &world] { gather(world); });
}

std::shared_ptr<const AudioClip> WindowSound::keep(const AudioClip* clip) {
  for (const Kept& k : kept_)
    if (k.source == clip && k.copy->samples.size() == clip->samples.size()) return k.copy;
  return std::make_shared<const AudioClip>(*clip);
}

void WindowSound::gather(World& world) {
  std::vector<SoundMixer::Voice> voices;
  for (AudioSource* s : world.find_all<AudioSource>()) {
    if (!s->clip || !s->playing() || s->audible_volume() <= 0) continue;
    voices.push_back({s, s->clip, s->time(), s->audible_volume(), s->loop});
  }
  // Tracks not playing now are left out, so a paused video gives up its copy here and is copied
  // again when it resumes.
  std::vector<Kept> still_kept;
  for (VideoPlayer* v : world.find_all<VideoPlayer>()) {
    if (!v->sound() || !v->is_playing() || !v->is_active_and_enabled() || v->volume() <= 0)
      continue;
    std::shared_ptr<const AudioClip> clip = keep(v->sound());
    still_kept.push_back({v->sound(), clip});
    voices.push_back({v, clip, v->position_ms() / 1000, v->volume(), false});
  }
  kept_ = std::move(still_kept);
  mixer_->set_voices(std::move(voices));
}

}  // namespace snowy::host
