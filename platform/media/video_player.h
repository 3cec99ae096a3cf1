#pragma once
// VideoPlayer: plays a VideoClip, with an optional sound track, on its object.
//
// While playing, the position advances by the frame's time in the media system's step
// (MediaSystem). At the end of the clip the end-of-video event is raised; a looping player starts
// over, any other stops at the end. The frames go into `target_texture` when one is set.
//
// Events (listeners run on the main thread, inside play/pause/seek or the media step):
//   media_event          started, paused, seeked, finished (reached its end without looping),
//                        error (asked to play without a clip, or its sound could not be read)
//   loop_point_reached   the end of the clip was reached (looping or not)

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/media/audio_clip.h"
#include "platform/media/video_clip.h"

namespace snowy {

class Texture;

enum class VideoEvent { started, paused, seeked, finished, error };
std::string_view to_string(VideoEvent event);

class VideoPlayer : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  std::shared_ptr<const VideoClip> clip;
  // The sound track, a WAV file read when the object first becomes active; "" for none. A file
  // that cannot be read leaves the player stopped (it refuses to play) and logs why.
  std::string sound_path;
  bool play_on_awake = false;
  bool is_looping = false;
  std::shared_ptr<Texture> target_texture;  // receives the frames; may be null

  Event<VideoEvent> media_event;
  Event<> loop_point_reached;

  static constexpr std::string_view kClassName = "VideoPlayer";
  // playing (setting it plays or pauses), position (milliseconds; setting it seeks), volume,
  // looping.
  void declare_fields(Fields& fields) override;

  void play();
  void pause();
  void stop();  // pauses and goes back to 0
  // Moves to a position, clamped to 0..duration; a position that is not a number is ignored.
  void seek(double position_ms);
  bool is_playing() const { return playing_; }
  double position_ms() const { return position_ms_; }
  double duration_ms() const { return clip ? clip->duration_ms : 0; }
  float volume() const { return volume_; }
  void set_volume(float volume);  // clamped to 0..1
  const AudioClip* sound() const { return sound_.get(); }
  // Why the player refuses to play, "" when it can.
  const std::string& error() const { return error_; }

  // When the object first becomes active: reads the sound track, then plays if play_on_awake.
  void awake() override;
  void on_disable() override;

  // The media step: moves the position on by `seconds` while playing and updates the frame.
  void advance(double seconds);

 private:
  void show_frame();
  void fail(std::string why);

  std::shared_ptr<const AudioClip> sound_;
  std::string error_;
  float volume_ = 1;
  bool playing_ = false;
  double position_ms_ = 0;
  long shown_frame_ = -1;
};

}  // namespace snowy
