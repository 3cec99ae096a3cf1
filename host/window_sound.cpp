/*
 * Opens a 48 kHz stereo float output through SDL, whose audio thread pulls its samples from the
 * SoundFeed's mixer, while join() connects that feed to a World.
 */
#include "host/window_sound.h"

#include <SDL.h>

namespace snowy::host {
namespace {

// Runs on SDL's audio thread. A stereo frame is two floats, 8 bytes, so a buffer of 8192 bytes
// asks the mixer for 1024 frames.
void audio_callback(void* mixer, Uint8* stream, int bytes) {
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
  // Made before the device is opened, because the callback's userdata points at this feed's mixer.
  sound->feed_ = std::make_unique<SoundFeed>(48000);
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = audio_callback;
  want.userdata = &sound->feed_->mixer();
  // The last 0 allows no changes to the format, so SDL converts where needed and the callback gets
  // the floats it expects.
  sound->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (sound->device_ == 0) {
    error = std::string("no audio device (") + SDL_GetError() + ")";
    // device_ is still 0 here, so the destructor returns early and the subsystem is not quit
    // twice.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL opens a device paused; playback starts here.
  SDL_PauseAudioDevice(sound->device_, 0);
  return sound;
}

// The body runs before feed_ is destroyed, so the callback has ended while its mixer still exists.
WindowSound::~WindowSound() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);  // returns once the callback has finished
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void WindowSound::join(World& world) { feed_->join(world); }

}  // namespace snowy::host
