#pragma once
// Animator: plays an AnimationClip on its object while enabled.
//
// A clip holds key-framed transform tracks (local position, Euler angles or scale of the object
// or of a child reached by a '/' path of names) and events, each of which calls a named operation
// on the animator's object at a time in the clip (as a scheduled call would: the first component
// that exposes it). Enabling the animator starts the clip from its beginning. Time advances in the
// media system's step (MediaSystem); a looping clip starts over at its end, any other stays at its
// last pose.
//
// Events fire for times from the step's start (included) to its end (excluded); at the end of a
// clip that does not loop, events at exactly its length fire too. An event at time 0 fires in the
// first step after enabling.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace snowy {

enum class AnimatedProperty { local_position, local_euler_angles, local_scale };

struct AnimationKey {
  float time = 0;  // seconds
  Vec3 value;
};

struct AnimationTrack {
  std::string path;  // '/'-separated child names from the animator's object; "" is the object
  AnimatedProperty property = AnimatedProperty::local_position;
  std::vector<AnimationKey> keys;  // by time; values between keys are interpolated linearly
};

struct AnimationEvent {
  float time = 0;  // seconds
  std::string operation;
  std::vector<std::string> args;
};

struct AnimationClip {
  std::string name;
  float length = 0;  // seconds
  bool loop = true;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;  // in any order
};

class Animator : public Component {
 public:
  // --- Scene values ----------------------------------------------------------------------------
  std::shared_ptr<const AnimationClip> clip;
  float speed = 1;

  static constexpr std::string_view kClassName = "Animator";

  double time() const { return time_; }  // seconds into the clip

  // Each time the animator becomes active and enabled: back to the clip's beginning.
  void on_enable() override;

  // The media step: moves the clip on by `seconds`, firing the events passed and posing the
  // tracks' objects.
  void advance(double seconds);

 private:
  // Fires the events with from <= time < to (or <= to when `inclusive_end`). False when an event
  // switched the animator off or destroyed its object.
  bool fire_events(double from, double to, bool inclusive_end);
  void pose();

  double time_ = 0;
  bool finished_ = false;
};

}  // namespace snowy
