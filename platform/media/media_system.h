#pragma once
// MediaSystem: the World's media (World::add_system<MediaSystem>()). Once per frame, in the
// update phase after the components' update(), it moves every active, enabled video player, audio
// source and animator on by the frame's time, in object creation order: videos first, then sounds,
// then animators, whose events call named operations on their objects.
//
// It also plays the UI's click sounds. Headless nothing is heard: it keeps the list of click
// sounds played, in order, for tests and the simulator; a host with speakers plays their clips.
// Each clip is read once, on its first click; an address with no file, or a file that cannot be
// read, is logged once and clicks silently from then on.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/event.h"

namespace snowy {

class World;

struct AudioClip;

struct PlayedClickSound {
  std::string address;  // the button's sound ("ui://...")
  float volume_scale = 1;
  double time = 0;                        // world time of the click, seconds
  std::shared_ptr<const AudioClip> clip;  // what is heard; null when there is nothing to hear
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

  // `file`: the WAV file of the address ("" when there is none).
  void play_click_sound(const std::string& address, float volume_scale,
                        const std::string& file = {});
  const std::vector<PlayedClickSound>& played_click_sounds() const { return click_sounds_; }

 private:
  World& world_;
  std::shared_ptr<const AudioClip> click_clip(const std::string& address, const std::string& file);

  std::vector<PlayedClickSound> click_sounds_;
  // Clips read so far by file (null for a file that failed), and addresses logged as silent.
  std::map<std::string, std::shared_ptr<const AudioClip>> click_clips_;
  std::set<std::string> silent_addresses_;
  Connection update_hook_;
};

}  // namespace snowy
