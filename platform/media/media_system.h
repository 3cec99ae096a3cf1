#pragma once
// MediaSystem: the World's media (World::add_system<MediaSystem>()). Once per frame, in the
// update phase after the components' update(), it moves every active, enabled video player, audio
// source and animator on by the frame's time, in object creation order: videos first, then sounds,
// then animators, whose events call named operations on their objects.
//
// It also plays the UI's click sounds. Headless nothing is heard: it keeps the list of click
// sounds played, in order, for tests and the simulator; a host with speakers plays them.

#include <string>
#include <vector>

#include "platform/core/event.h"

namespace snowy {

class World;

struct PlayedClickSound {
  std::string address;  // the button's sound ("ui://...")
  float volume_scale = 1;
  double time = 0;  // world time of the click, seconds
};

class MediaSystem {
 public:
  // Joins the World's update phase and takes the UI's click sounds (UiClickSounds).
  explicit MediaSystem(World& world);
  ~MediaSystem();
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  // Advances every player, source and animator by `seconds`.
  void advance(double seconds);
  // Advances by the World's frame time (the frame-loop phase).
  void update();

  void play_click_sound(const std::string& address, float volume_scale);
  const std::vector<PlayedClickSound>& played_click_sounds() const { return click_sounds_; }

 private:
  World& world_;
  std::vector<PlayedClickSound> click_sounds_;
  Connection update_hook_;
};

}  // namespace snowy
