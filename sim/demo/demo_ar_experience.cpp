/*
 * Plays the AR experience on the simulated phone as a scripted visitor and tells each step with a
 * screenshot. It works from both ends: it poses the sheet for camera and tracking and sends
 * touches and clicks, then reads the results back from the app's world. The steps form one chain,
 * each starting from the state the last one left, so their order and waits matter. A step that
 * misses its mark ends the run through off_script; a full run returns 0 on the home screen.
 */
#include "sim/demo/demo_ar_experience.h"

#include <ostream>
#include <sstream>

#include "app/ar_experience/character_animation_controller.h"
#include "platform/ar/sheet_description.h"
#include "platform/ar/tracking.h"
#include "platform/core/world.h"
#include "platform/media/animator.h"
#include "platform/media/light_beam.h"
#include "platform/media/media_system.h"
#include "platform/media/video_player.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "platform/ui/ui_node.h"
#include "platform/ui/ui_panel.h"
#include "sim/demo/demo_road.h"
#include "sim/demo/demo_steps.h"
#include "sim/device/device.h"

namespace snowy::sim {
namespace {

// Names the description file as well as the image in camera and tracking, so all three must go by
// this one name.
constexpr const char* kSheet = "train";
// The sheet on a table 0.4 m before the phone, seen as a child holding the phone sees it; then
// pushed out of view.
constexpr Vec3 kSheetPosition{0, 0, 0.40f}, kSheetAngles = ar::kTableViewAngles;
constexpr Vec3 kSheetAwayPosition{0.45f, 0.3f, 0.5f};
// Where fingers go on the 750 x 1334 screen (engine coordinates: from the bottom-left corner).
constexpr Vec2 kTrainPoint{375, 620};

// Keeps only references, so the device, options and streams must outlive it.
class ArExperience {
 public:
  ArExperience(Device& device, const ArExperienceOptions& options, std::ostream& out,
               std::ostream& err)
      : device_(device), options_(options), out_(out), err_(err) {}

  int go() {
    ar::LoadedSheet sheet = ar::load_sheet(options_.assets_dir + "/sheets/" + kSheet + ".json");
    if (!sheet.ok()) return off_script("the printed sheet cannot be read: " + sheet.error);
    const ar::PixelRect& area = sheet.description.colouring_area;
    // Only the description's colouring area is handed over for colouring, in the pixels of the
    // reference picture.
    device_.ar_camera().set_look(kSheet, coloured_sheet(sheet.reference.picture->read_pixels(),
                                                        area.x, area.y, area.width, area.height));
    // lay_sheet also gives the tracking a pose, so the removal comes after it: the scene is to
    // open with no sheet tracked.
    lay_sheet(kSheetAwayPosition, {});
    device_.ar_tracking().remove(kSheet);

    out_ << "Click on 童趣魔箱 (the AR experience); the coloured sheet is not before the camera "
            "yet.\n";
    click("童趣魔箱");
    device_.frame(2);
    // Scenes are told apart by index: 2 is the AR experience here, 1 the home screen at the end.
    if (world().active_scene_index() != 2) return off_script("the AR experience did not open");
    device_.wait(0.6);
    out_ << "  after 0.6 s the panel is laid out, its buttons still hidden: \"" << text("启动提示")
         << "\"" << shot("ar-1-panel-starting.png") << "\n";
    // Added to the 0.6 s above, this gives the 2.6 s told below; change the waits and the text
    // together.
    device_.wait(2.0);
    out_ << "  at 2.6 s the buttons show, greyed while there is no train (鸣笛 "
         << (enabled("鸣笛") ? "enabled" : "greyed") << "), and recognition has started"
         << shot("ar-2-panel-ready.png") << "\n";

    out_ << "The coloured sheet is laid before the camera, 0.4 m ahead.\n";
    // The pose is set before the state turns to tracking, so the first tracked frame already finds
    // the sheet on the table and not at its place out of view.
    lay_sheet(kSheetPosition, kSheetAngles);
    device_.ar_tracking().set_state(kSheet, ar::TrackingState::tracking);
    device_.frame(4);
    // This pointer serves all the steps up to the pinch, so none of them may leave the scene or
    // destroy the train.
    GameObject* train = world().find("雪夜快线");
    if (!train) return off_script("the train did not appear");
    out_ << "  the train stands on the sheet in its colours, its video plays (" << video_position()
         << " ms) and the panel's buttons are usable (鸣笛 "
         << (enabled("鸣笛") ? "enabled" : "greyed") << ")" << shot("ar-3-train-on-sheet.png")
         << "\n";

    // A little over the 3 seconds told, so that the release does not fall on the very edge of the
    // wait.
    device_.wait(3.2);
    out_ << "3 seconds later the train is free (its parent: "
         << (train->parent() ? train->parent()->name() : std::string("none"))
         << "); the sheet is taken away.\n";
    lay_sheet(kSheetAwayPosition, {});
    // Limited, not removed: the tracking still knows the sheet but no longer follows it fully.
    device_.ar_tracking().set_state(kSheet, ar::TrackingState::limited);
    device_.frame(3);
    out_ << "  the train stays where it stood" << shot("ar-4-sheet-gone-train-stays.png") << "\n";

    out_ << "A finger on the train drags 60 px to the right.\n";
    // Read before the finger goes down, or the turn told below would start from a yaw already
    // changed.
    const float yaw_before = train->local_euler_angles().y;
    world().input().touch_down(0, kTrainPoint);
    device_.frame();
    // Moves to x = 395, 415 and 435, with a frame after each, so the app sees a drag in three
    // steps and not one jump.
    for (int step = 1; step <= 3; ++step) {
      world().input().touch_move(0, {kTrainPoint.x + 20.0f * step, kTrainPoint.y});
      device_.frame();
    }
    world().input().touch_up(0);
    device_.frame(2);
    out_ << "  it turned from " << int(yaw_before) << " to " << int(train->local_euler_angles().y)
         << " degrees about its up axis, tilted 20 degrees towards the viewer"
         << shot("ar-5-turned.png") << "\n";

    out_ << "Two fingers spread 60 px further apart.\n";
    // Both fingers land before a frame runs, so the app meets them together. They start 120 px
    // apart (315 and 435) and end 180 px apart (285 and 465), a spread of 1.5 times.
    world().input().touch_down(0, {kTrainPoint.x - 60, kTrainPoint.y});
    world().input().touch_down(1, {kTrainPoint.x + 60, kTrainPoint.y});
    device_.frame();
    world().input().touch_move(0, {kTrainPoint.x - 90, kTrainPoint.y});
    world().input().touch_move(1, {kTrainPoint.x + 90, kTrainPoint.y});
    device_.frame();
    world().input().touch_up(0);
    world().input().touch_up(1);
    device_.frame(2);
    out_ << "  the train is " << train->local_scale.x << " times its size" << shot("ar-6-grown.png")
         << "\n";

    out_ << "Click on 车灯_开: the train's lamps glow and its headlamp shines.\n";
    click("车灯_开");
    out_ << "  lights:" << lights() << shot("ar-7-lights-on.png") << "\n";
    out_ << "The character animation switches the scene's lamps to the gradient look.\n";
    // Calls the controller directly instead of waiting for the animation to reach that point;
    // without a controller the lamps are simply told as they are.
    if (auto* controller = world().find_first<CharacterAnimationController>())
      controller->灯光_显示渐变灯光();
    device_.frame();
    out_ << "  lights:" << lights() << shot("ar-8-lights-gradient.png") << "\n";

    out_ << "Click on 鸣笛 now, then once the video has run past 10 seconds.\n";
    click("鸣笛");
    // Taken after the first click, so it is the volume the horn has before the video passes 10
    // seconds. The seek that follows is made only from below 10000 ms, so a video already further
    // on is not wound back, and the frame after it lets the app notice the new position before the
    // second click.
    const float before = horn_scale();
    if (auto* controller = world().find_first<CharacterAnimationController>())
      if (controller->video2 && controller->video2->position_ms() < 10000)
        controller->video2->seek(10200);
    device_.frame();
    click("鸣笛");
    out_ << "  the horn's click sound played at " << played_scales() << " (its scale went from "
         << before << " to " << horn_scale()
         << "); the character animation runs: " << (animation_running() ? "yes" : "no")
         << shot("ar-9-horn-unlocked.png") << "\n";
    // An exact comparison, meant for a volume set to full and not one worked out; a missing horn
    // button reads as 0 and ends the run here too.
    if (horn_scale() != 1.0f) return off_script("the horn did not unlock");

    out_ << "Click on 主页_下, then 回主页.\n";
    click("主页_下");
    click("回主页");
    device_.frame(2);
    if (world().active_scene_index() != 1) return off_script("the home screen did not open");
    out_ << "  the app shows the home screen again.\n";
    return 0;
  }

 private:
  // Camera and tracking must get the same pose, or the train would stand away from the sheet in
  // the picture.
  void lay_sheet(const Vec3& position, const Vec3& angles) {
    device_.ar_camera().set_pose(kSheet, ar::sheet_pose(position, angles));
    device_.ar_tracking().set_pose(kSheet, ar::sheet_pose(position, angles));
  }

  void click(const char* name) { demo_click(device_, name); }

  World& world() { return device_.world(); }
  std::string text(const char* child) { return demo_ui_text(world(), child); }
  // A missing node counts as not enabled, so the story calls it greyed.
  bool enabled(const char* child) {
    UiNode* node = find_ui(world(), child);
    return node && node->enabled();
  }
  // Each scene lamp's look, and whether the train's headlamp beam shines.
  std::string lights() {
    // Inactive objects are searched too, so a lamp that is switched off can still be told. A lamp
    // that is absent or has no LightBeam is left out, and one that is off still shows its
    // intensity.
    std::ostringstream out;
    for (const char* name : {"灯泡", "前灯", "尾灯", "Headlamp Beam"})
      if (GameObject* lamp = world().find_including_inactive(name))
        if (auto* beam = lamp->get<LightBeam>())
          out << " " << name << " "
              << (!beam->enabled()                                     ? "off"
                  : beam->color_mode == LightBeam::ColorMode::gradient ? "gradient"
                                                                       : "flat")
              << " " << beam->global_intensity;
    return out.str();
  }
  float horn_scale() {
    UiNode* node = find_ui(world(), "鸣笛");
    return node ? node->sound_volume() : 0;
  }
  // Lists every click sound the media system holds, not just the horn's two. The stream writes 0.5
  // where std::to_string would write 0.500000.
  std::string played_scales() {
    std::string out;
    if (MediaSystem* media = world().system<MediaSystem>())
      for (const PlayedClickSound& s : media->played_click_sounds()) {
        if (!out.empty()) out += " and then ";
        std::ostringstream v;
        v << s.volume_scale;
        out += v.str();
      }
    return out.empty() ? "(nothing)" : out;
  }
  // In milliseconds; -1 stands for no controller or no video, as 0 is a real position.
  long video_position() {
    auto* controller = world().find_first<CharacterAnimationController>();
    return controller && controller->video2 ? long(controller->video2->position_ms()) : -1;
  }
  // Judged by the animator being enabled, not by any movement seen.
  bool animation_running() {
    auto* controller = world().find_first<CharacterAnimationController>();
    return controller && controller->CharAnimator && controller->CharAnimator->enabled();
  }
  // " (NAME)" when the screenshot was written, "" (and a line on err) when not.
  std::string shot(const std::string& name) {
    return demo_shot(device_, options_.out_dir, name, err_);
  }
  int off_script(const std::string& what) { return demo_off_script(out_, what); }

  Device& device_;
  const ArExperienceOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

// The object lives for this one call, which is why it can hold references to the arguments.
int run_ar_experience(Device& device, const ArExperienceOptions& options, std::ostream& out,
                      std::ostream& err) {
  return ArExperience(device, options, out, err).go();
}

}  // namespace snowy::sim
