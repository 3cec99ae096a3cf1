/*
 * Turns touches into camera movement. A gesture first reads the camera's present state into the
 * target and current values, so it starts from where the camera stands. Orbit and pinch then move
 * the target value at once and let the current value follow, at a pace set by damper and the frame
 * time. The finger positions kept between frames give the pinch its change in distance, and the
 * GUI readout shows the same state.
 */
#include "app/first_screens/control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/ui/gui_pass.h"

namespace {

using snowy::Vec2;
using snowy::Vec3;

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A readout value that rounds to zero at `digits` decimals reads as zero, never as "-0.00".
float readable(float v, int digits) {
  const float scale = std::pow(10.0f, static_cast<float>(digits));
  // With two digits, -0.004 scales to -0.4 and rounds to negative zero, which equals 0, so plain
  // zero is returned.
  return std::round(v * scale) == 0 ? 0.0f : v;
}

std::string text_of(float v) { return snowy::format_field_value(v == 0 ? 0.0f : v); }
std::string text_of(Vec2 v) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.2f, %.2f)", readable(v.x, 2), readable(v.y, 2));
  return b;
}
std::string text_of(Vec3 v) {
  char b[96];
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", readable(v.x, 2), readable(v.y, 2),
                readable(v.z, 2));
  return b;
}
std::string text_of(const snowy::Quat& q) {
  char b[128];
  std::snprintf(b, sizeof b, "(%.5f, %.5f, %.5f, %.5f)", readable(q.x, 5), readable(q.y, 5),
                readable(q.z, 5), readable(q.w, 5));
  return b;
}

bool moving(const snowy::Touch& t) { return t.phase == snowy::TouchPhase::moved; }

}  // namespace

snowy::Camera* Control::main_camera() const {
  snowy::GameObject* tagged = world().find_with_tag("MainCamera");
  return tagged ? tagged->get<snowy::Camera>() : nullptr;
}

void Control::start() {
  snowy::GameObject* found = world().find(kTargetName);
  // An object is created when the scene has none of that name, so the steps below have a point to
  // measure from. Either way, a target set beforehand is replaced.
  if (!found) found = &world().create(kTargetName);
  target = found;
  read_angles_and_distance();
  targetPan = currentPan = object().position();
}

// Target and current values are set equal so that no unfinished damping from an earlier gesture
// carries over. Without a target the distance is 0.
void Control::read_angles_and_distance() {
  const Vec3 euler = object().rotation().to_euler();
  targetAngles = currentAngles = {euler.x, euler.y};
  const float d = target ? snowy::length(object().position() - target->position()) : 0;
  targetDistance = currentDistance = d;
}

void Control::update() {
  const snowy::Input& input = world().input();
  if (input.touch_count() == 0) {
    // Lifting all fingers arms a fresh reading, which the first frame of the next touch performs
    // once.
    getCurrentDA = true;
    return;
  }
  snowy::Camera* main = main_camera();
  const bool orthographic = main && main->orthographic;
  if (getCurrentDA) {
    getCurrentDA = false;
    read_angles_and_distance();
    // For an orthographic camera the distance pair holds the view size instead, so this has to
    // come after read_angles_and_distance, which has just written the real distance there.
    if (orthographic) {
      targetPan = currentPan = object().position();
      targetDistance = currentDistance = main->orthographic_size;
    }
  }
  const float dt = static_cast<float>(world().delta_time());
  if (input.touch_count() == 1) {
    const snowy::Touch& touch = input.touch(0);
    if (moving(touch)) {
      if (!orthographic)
        orbit(touch.delta_position, dt);
      else if (canPan)
        pan(touch.delta_position, dt);
    }
    // Tells pinch that its stored finger positions are out of date once a second finger comes
    // down.
    m_isSinleFinger = true;
    return;
  }
  if (canScale) pinch(dt, orthographic);
}

void Control::orbit(const Vec2& movement, float dt) {
  // Sideways movement turns the yaw and upward movement lowers the pitch: 3 units at sensitivity
  // 10 make 30 degrees. Only the pitch is limited; yaw may run past 360.
  targetAngles.y += movement.x * mouseSettings.pointerSensitivity;
  targetAngles.x -= movement.y * mouseSettings.pointerSensitivity;
  targetAngles.x = std::clamp(targetAngles.x, angleRange.min, angleRange.max);
  // With damper 2 and a frame of 0.02 s the angles go 4 percent of the remaining way. The clamp
  // keeps a frame longer than half a second from overshooting.
  currentAngles = lerp(currentAngles, targetAngles, clamp01(damper * dt));
  const snowy::Quat rotation = snowy::Quat::euler(currentAngles.x, currentAngles.y, 0);
  object().set_rotation(rotation);
  // The camera is placed behind the target along its new view axis, which keeps the target in the
  // centre of the view.
  if (target)
    object().set_position(target->position() + rotation.rotate({0, 0, -1}) * currentDistance);
}

void Control::pan(const Vec2& movement, float dt) {
  // The camera moves against the drag, 5 units for a drag of 50, and vertical movement goes to z
  // so that the height stays the same.
  targetPan.x -= movement.x / 10;
  targetPan.z -= movement.y / 10;
  currentPan = lerp(currentPan, targetPan, clamp01(damper * dt));
  object().set_position(targetPan);
}

void Control::pinch(float dt, bool orthographic) {
  const snowy::Input& input = world().input();
  // Needs at least two touches; update calls this only after ruling out none and one.
  const snowy::Touch& first = input.touch(0);
  const snowy::Touch& second = input.touch(1);
  // The flag stays set until both fingers move in one frame, so the reference is renewed until
  // then and the first step changes nothing.
  if (m_isSinleFinger) {
    oldPos1 = first.position;
    oldPos2 = second.position;
  }
  if (!moving(first) || !moving(second)) return;
  const float now = distance(first.position, second.position);
  const float before = distance(oldPos1, oldPos2);
  // Spreading the fingers brings the camera closer: from 100 to 110 apart at 0.02 s and
  // sensitivity 10 takes 2 off the distance.
  targetDistance -= (now - before) * dt * mouseSettings.wheelSensitivity;
  targetDistance = std::clamp(targetDistance, distanceRange.min, distanceRange.max);
  currentDistance += (targetDistance - currentDistance) * std::min(damper * dt, 1.0f);
  snowy::Camera* main = main_camera();
  if (orthographic && main) {
    main->orthographic_size = currentDistance;
  } else if (target) {
    const Vec3 forward = object().rotation().rotate({0, 0, 1});
    object().set_position(target->position() - forward * currentDistance);
  }
  oldPos1 = first.position;
  oldPos2 = second.position;
  m_isSinleFinger = false;
}

void Control::on_gui() {
  snowy::GuiPass& gui = snowy::GuiPass::of(world());
  snowy::GuiStyle black = snowy::GuiStyle::label();
  black.text_color = {0, 0, 0, 255};
  const std::pair<const char*, std::string> rows[] = {
      {"目标角度: ", text_of(targetAngles)},
      {"当前角度: ", text_of(currentAngles)},
      {"目标距离: ", text_of(targetDistance)},
      {"当前距离: ", text_of(currentDistance)},
      {"目标锅: ", text_of(targetPan)},
      {"当前潘: ", text_of(currentPan)},
      {"目标位置: ", target ? text_of(target->position()) : std::string("null")},
      {"回转: ", text_of(object().rotation())},
      {"位置: ", text_of(object().position())},
  };
  // The nine rows start at 120 and end at 280; with a step of 20 the 30 high label boxes overlap.
  float y = 120;
  for (const auto& [caption, value] : rows) {
    gui.label({50, y, 200, 30}, caption + value, black);
    y += 20;
  }
}

void Control::declare_fields(snowy::Fields& fields) {
  fields.add("canPan", canPan);
  fields.add("canScale", canScale);
  add_mouse_settings_field(fields, "mouseSettings", mouseSettings);
  add_range_field(fields, "angleRange", angleRange);
  add_range_field(fields, "distanceRange", distanceRange);
  fields.add("target", target);
  fields.add("m_isSinleFinger", m_isSinleFinger);
  fields.add("targetPan", targetPan);
  fields.add("currentPan", currentPan);
  fields.add("targetAngles", targetAngles);
  fields.add("currentAngles", currentAngles);
  fields.add("targetDistance", targetDistance);
  fields.add("currentDistance", currentDistance);
  fields.add("getCurrentDA", getCurrentDA);
  fields.add("damper", damper);
}
