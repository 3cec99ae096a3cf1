/*
 * Rebuilds the whole list of sounding voices at the end of each frame and hands it to the mixer,
 * replacing the previous list. A voice's owner and clip pointers must stay the same from frame to
 * frame, or the mixer takes it for a new sound. Nothing is gathered until join() has hooked a
 * World.
 */
#include "platform/media/sound_feed.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"
#include "platform/media/media_system.h"
#include "platform/media/video_player.h"

namespace snowy {

void SoundFeed::join(World& world) {
  clicks_.clear();
  // Counts into the World's own list of clicks; a count left from an earlier World would skip the
  // first clicks of this one.
  clicks_seen_ = 0;
  hook_ = world.on(Phase::end_of_frame, [this, &world] { gather(world); });
}

void SoundFeed::gather_clicks(World& world, std::vector<SoundMixer::Voice>& voices) {
  if (const MediaSystem* media = world.system<MediaSystem>()) {
    const std::vector<PlayedClickSound>& played = media->played_click_sounds();
    for (; clicks_seen_ < played.size(); ++clicks_seen_)
      if (const PlayedClickSound& p = played[clicks_seen_]; p.clip && p.volume_scale > 0)
        clicks_.push_back({p.clip, p.time, std::clamp(p.volume_scale, 0.0f, 1.0f)});
  }
  const double now = world.time();
  // A 0.5 s click made at 2.0 is dropped once world time reaches 2.5.
  std::erase_if(clicks_,
                [now](const Click& c) { return now - c.start >= c.clip->duration_seconds(); });
  for (const Click& c : clicks_) voices.push_back({&c, c.clip, now - c.start, c.volume, false});
}

// Reuses last frame's copy where it can: a fresh copy has a new address, which would cost the
// voice its cursor in the mixer.
std::shared_ptr<const AudioClip> SoundFeed::keep(const AudioClip* clip) {
  for (const Kept& k : kept_)
    if (k.source == clip && k.copy->samples.size() == clip->samples.size()) return k.copy;
  return std::make_shared<const AudioClip>(*clip);
}

void SoundFeed::gather(World& world) {
  std::vector<SoundMixer::Voice> voices;
  for (AudioSource* s : world.find_all<AudioSource>()) {
    if (!s->clip || !s->playing() || s->audible_volume() <= 0) continue;
    voices.push_back({s, s->clip, s->time(), s->audible_volume(), s->loop});
  }
  std::vector<Kept> still_kept;
  for (VideoPlayer* v : world.find_all<VideoPlayer>()) {
    if (!v->sound() || !v->is_playing() || !v->is_active_and_enabled() || v->volume() <= 0)
      continue;
    std::shared_ptr<const AudioClip> clip = keep(v->sound());
    still_kept.push_back({v->sound(), clip});
    voices.push_back({v, clip, v->position_ms() / 1000, v->volume(), false});
  }
  // Replaced only after the loop, because keep() searches the previous frame's list.
  kept_ = std::move(still_kept);
  gather_clicks(world, voices);
  mixer_.set_voices(std::move(voices));
}

}  // namespace snowy
