/*
 * Keeps a playback position in milliseconds and turns it into frames and events. play() and
 * pause() flip the playing flag, advance() moves the position while it is set, and seek() and
 * stop() set the position directly. Position changes from these calls go through show_frame(),
 * which redraws when the frame index differs from the last one drawn. A sound track that fails to
 * load in awake() leaves an error that blocks play() from then on.
 */
#include "platform/media/video_player.h"

#include <algorithm>
#include <cmath>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/render/texture.h"
#include "platform/services/services.h"

namespace snowy {

std::string_view to_string(VideoEvent event) {
  switch (event) {
    case VideoEvent::started:
      return "started";
    case VideoEvent::paused:
      return "paused";
    case VideoEvent::seeked:
      return "seeked";
    case VideoEvent::finished:
      return "finished";
    case VideoEvent::error:
      return "error";
  }
  return "";
}

void VideoPlayer::declare_fields(Fields& fields) {
  fields.add("looping", is_looping);
  fields.add_flag(
      "playing", [this] { return format_field_value(playing_); },
      [this](bool play_it) { play_it ? play() : pause(); });
  fields.add_number(
      "position", [this] { return format_field_value(position_ms_); },
      [this](double ms) { seek(ms); });
  fields.add_number(
      "volume", [this] { return format_field_value(volume_); },
      [this](double v) { set_volume(static_cast<float>(v)); });
}

// Stops playback before raising the event, so listeners already see the player stopped and the
// reason in error().
void VideoPlayer::fail(std::string why) {
  error_ = std::move(why);
  playing_ = false;
  if (find_services(world()) && find_services(world())->log)
    find_services(world())->log->error("VideoPlayer on \"" + object().name() + "\": " + error_);
  media_event.invoke(VideoEvent::error);
}

void VideoPlayer::awake() {
  if (!sound_path.empty()) {
    AudioClipResult read = read_wav_file(sound_path);
    sound_ = read.clip;
    if (!read.ok()) {
      fail("cannot read its sound track: " + read.error);
      // Leaves before play_on_awake is looked at, so a failed sound track raises one error and no
      // start.
      return;
    }
  }
  show_frame();
  if (play_on_awake) play();
}

// No paused event is raised here. The position is kept, and enabling again does not resume by
// itself.
void VideoPlayer::on_disable() { playing_ = false; }

void VideoPlayer::play() {
  if (!error_.empty()) return;  // its media could not be read: it stays stopped
  if (!clip || clip->duration_ms <= 0) {
    fail("nothing to play (no clip)");
    error_.clear();  // a clip set later may still play
    return;
  }
  if (playing_) return;
  // Playing again after the end starts over, while a paused clip continues from where it was.
  if (position_ms_ >= clip->duration_ms) position_ms_ = 0;
  playing_ = true;
  media_event.invoke(VideoEvent::started);
}

void VideoPlayer::pause() {
  if (!playing_) return;
  playing_ = false;
  media_event.invoke(VideoEvent::paused);
}

void VideoPlayer::stop() {
  playing_ = false;
  position_ms_ = 0;
  show_frame();
}

void VideoPlayer::seek(double position_ms) {
  // Checked first because clamp would let a NaN through into the position.
  if (!std::isfinite(position_ms)) return;
  position_ms_ = std::clamp(position_ms, 0.0, std::max(0.0, duration_ms()));
  show_frame();
  media_event.invoke(VideoEvent::seeked);
}

void VideoPlayer::set_volume(float volume) {
  if (std::isfinite(volume)) volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void VideoPlayer::advance(double seconds) {
  if (!playing_ || !clip) return;
  const double duration = clip->duration_ms;
  position_ms_ += seconds * 1000.0;
  if (position_ms_ >= duration) {
    if (is_looping) {
      // Keeps the overshoot so that looping does not drift: 1040 ms in a 1000 ms clip becomes 40
      // ms. A step spanning several lengths still raises the event once.
      position_ms_ = duration > 0 ? std::fmod(position_ms_, duration) : 0;
      loop_point_reached.invoke();
    } else {
      // Position and flag are settled before the events, so a listener to the finished event that
      // calls play() restarts from 0.
      position_ms_ = duration;
      playing_ = false;
      loop_point_reached.invoke();
      media_event.invoke(VideoEvent::finished);
    }
  }
  show_frame();
}

void VideoPlayer::show_frame() {
  if (!clip || !target_texture || !clip->draw_frame || clip->width <= 0 || clip->height <= 0)
    return;
  const long index = clip->frame_index(position_ms_);
  if (index == shown_frame_) return;
  shown_frame_ = index;
  Image frame(clip->width, clip->height);
  // Draws at the start time of the frame, not at the exact position: at 25 frames per second, 90
  // ms gives index 2, drawn for 0.08 seconds.
  clip->draw_frame(clip->frame_rate > 0 ? index / clip->frame_rate : position_ms_ / 1000.0, frame);
  target_texture->set_pixels(frame);
}

}  // namespace snowy
