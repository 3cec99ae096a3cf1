/*
 * Moves a clip's time forward, calls the operations of the events passed on the way, and writes
 * interpolated key values into the transforms of the tracks' objects. advance() splits a step at
 * the clip's end into ranges, hands each to fire_events() and poses once after the last. Event
 * code may disable the animator, swap the clip or destroy the object, so a false from
 * fire_events() ends the step at once, without a pose.
 */
#include "platform/media/animator.h"

#include <algorithm>
#include <sstream>

#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/services/services.h"

namespace snowy {
namespace {

Vec3 sample(const std::vector<AnimationKey>& keys, float t) {
  if (keys.empty()) return {};
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  // The early returns leave t strictly between the first and last key times, so next is neither
  // begin() nor end() and next - 1 is valid. With keys at 1 s and 3 s, t = 1.5 gives f = 0.25.
  auto next = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float time, const AnimationKey& k) { return time < k.time; });
  const AnimationKey& b = *next;
  const AnimationKey& a = *(next - 1);
  const float span = b.time - a.time;
  const float f = span > 0 ? (t - a.time) / span : 1;
  return a.value + (b.value - a.value) * f;
}

}  // namespace

void Animator::on_enable() {
  time_ = 0;
  finished_ = false;
}

void Animator::advance(double seconds) {
  if (!clip || !(seconds >= 0) || finished_) return;
  const double length = clip->length;
  // Handled apart because the loop below would never use up its time on a looping clip of no
  // length.
  if (length <= 0) {
    finished_ = !clip->loop;
    if (!fire_events(0, 0, true)) return;
    time_ = 0;
    pose();
    return;
  }
  double remaining = seconds * speed;
  while (remaining >= 0) {
    const double end = time_ + remaining;
    if (end < length) {
      if (!fire_events(time_, end, false)) return;
      time_ = end;
      break;
    }
    if (!clip->loop) {
      finished_ = true;
      if (!fire_events(time_, length, true)) return;
      time_ = length;
      break;
    }
    if (!fire_events(time_, length, false)) return;
    // With length 1, time_ 0.9 and 0.3 s to go, events in [0.9, 1) fire, then 0.2 s carry over and
    // [0, 0.2) follows.
    remaining = end - length;
    time_ = 0;
    if (remaining == 0) break;
  }
  pose();
}

bool Animator::fire_events(double from, double to, bool inclusive_end) {
  std::vector<const AnimationEvent*> due;
  for (const AnimationEvent& e : clip->events)
    if (e.time >= from && (e.time < to || (inclusive_end && e.time <= to))) due.push_back(&e);
  // Stable, so events at the same time fire in the clip's own order.
  std::stable_sort(due.begin(), due.end(), [](const AnimationEvent* a, const AnimationEvent* b) {
    return a->time < b->time;
  });
  // An event may replace the clip or end the object: keep what is needed by value.
  std::shared_ptr<const AnimationClip> keep = clip;
  Ref<Animator> self(this);
  for (const AnimationEvent* e : due) {
    GameObject& target = object();
    if (target.pending_destroy() || !is_active_and_enabled()) return false;
    if (!target.call(e->operation, e->args) && find_services(world()) &&
        find_services(world())->log) {
      std::ostringstream line;
      line << "Animator on \"" << target.name() << "\": no component has the operation \""
           << e->operation << "\" of the event at " << e->time << " s";
      find_services(world())->log->error(line.str());
    }
    // self is tested first, since the other checks read members of an animator the call may have
    // destroyed.
    if (!self || !is_active_and_enabled() || clip != keep) return false;
  }
  return true;
}

void Animator::pose() {
  for (const AnimationTrack& track : clip->tracks) {
    GameObject* target = track.path.empty() ? &object() : object().find_path(track.path);
    if (!target || track.keys.empty()) continue;
    const Vec3 v = sample(track.keys, float(time_));
    switch (track.property) {
      case AnimatedProperty::local_position:
        target->local_position = v;
        break;
      case AnimatedProperty::local_euler_angles:
        target->set_local_euler_angles(v);
        break;
      case AnimatedProperty::local_scale:
        target->local_scale = v;
        break;
    }
  }
}

}  // namespace snowy
