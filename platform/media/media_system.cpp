/*
 * Drives the world's players, sources and animators from one update hook and records the UI's
 * click sounds. The constructor installs a handler that leads each click to play_click_sound,
 * which looks up the clip and appends an entry to the list. Clips are cached by file while silence
 * is logged by address, so two addresses may share one failed file and each gets its own log line.
 */
#include "platform/media/media_system.h"

#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"
#include "platform/media/video_player.h"
#include "platform/services/services.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

MediaSystem::MediaSystem(World& world)
    : world_(world), update_hook_(world.on(Phase::update, [this] { update(); })) {
  world.add_system<UiClickSounds>().play = [this](const std::string& address, float volume_scale,
                                                  const std::string& file) {
    play_click_sound(address, volume_scale, file);
  };
}

MediaSystem::~MediaSystem() {
  // The handler captures this object, so it must not outlive it. The click system may already be
  // gone, hence the null check.
  if (auto* sounds = world_.system<UiClickSounds>()) sounds->play = nullptr;
}

void MediaSystem::advance(double seconds) {
  for (VideoPlayer* v : world_.find_all<VideoPlayer>())
    if (v->is_active_and_enabled()) v->advance(seconds);
  for (AudioSource* a : world_.find_all<AudioSource>())
    if (a->is_active_and_enabled()) a->advance(seconds);
  // Animation events may switch objects off: each animator is checked as its turn comes.
  for (Animator* a : world_.find_all<Animator>())
    if (!a->object().pending_destroy() && a->is_active_and_enabled()) a->advance(seconds);
}

void MediaSystem::update() { advance(world_.delta_time()); }

void MediaSystem::play_click_sound(const std::string& address, float volume_scale,
                                   const std::string& file) {
  // A click without a clip is still recorded, with a null clip.
  click_sounds_.push_back({address, volume_scale, world_.time(), click_clip(address, file)});
}

std::shared_ptr<const AudioClip> MediaSystem::click_clip(const std::string& address,
                                                         const std::string& file) {
  std::string problem;
  std::shared_ptr<const AudioClip> clip;
  if (file.empty()) {
    problem = "no sound file";
  } else {
    auto it = click_clips_.find(file);
    if (it == click_clips_.end()) {
      AudioClipResult read = read_wav_file(file);
      // A failed read is stored as a null clip too, so the file is not read again on later clicks.
      it = click_clips_.emplace(file, read.clip).first;
      problem = read.error;
    }
    clip = it->second;
    // Reached when an earlier click cached the failure: the reader's own message was not kept.
    if (!clip && problem.empty()) problem = "cannot be read";
  }
  // insert() reports true just the first time an address is added, which limits the log to one
  // line per address.
  if (!clip && silent_addresses_.insert(address).second) {
    if (Services* s = find_services(world_); s && s->log)
      s->log->error("click sound \"" + address + "\" is silent: " + problem);
  }
  return clip;
}

}  // namespace snowy
