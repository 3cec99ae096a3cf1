#include "platform/media/media_system.h"

#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/audio_source.h"
#include "platform/media/video_player.h"
#include "platform/ui/ui_panel.h"

namespace snowy {

MediaSystem::MediaSystem(World& world)
    : world_(world), update_hook_(world.on(Phase::update, [this] { update(); })) {
  world.add_system<UiClickSounds>().play = [this](const std::string& address, float volume_scale) {
    play_click_sound(address, volume_scale);
  };
}

MediaSystem::~MediaSystem() {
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

void MediaSystem::play_click_sound(const std::string& address, float volume_scale) {
  click_sounds_.push_back({address, volume_scale, world_.time()});
}

}  // namespace snowy
