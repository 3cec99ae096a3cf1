/*
 * Lets a scenario script steer the simulated AR: what the tracking reports, and how the printed
 * sheet and the camera image look. Each command is registered with an argument check and a
 * handler. The handlers dereference parsed arguments without testing them, so they count on the
 * check having passed, and loosening a check means changing its handler too. Track and pose tell
 * both the tracking and the camera, while colour and camera change the camera alone.
 */
#include "sim/ar_commands.h"

#include <filesystem>

#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracking.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "sim/device.h"
#include "sim/scenario_args.h"
#include "sim/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// For arguments that want_any_number has accepted; anything else would dereference an empty
// result.
float number(const ScenarioArg& arg) {
  return static_cast<float>(*parse_scenario_number(arg.text));
}

// The cast has no range check of its own: the registration admits only 0, 1 and 2.
Outcome track(ScenarioRun& run, const ScenarioCommand& c) {
  const auto state = static_cast<ar::TrackingState>(*parse_scenario_int(c.args[1].text));
  run.device().ar_tracking().set_state(c.args[0].text, state);
  run.device().ar_camera().place(c.args[0].text);
  return done();
}

// Position is X Y Z and the angles are PITCH YAW ROLL, in argument order. One pose goes to both
// sides, so the place reported and the place seen agree.
Outcome pose(ScenarioRun& run, const ScenarioCommand& c) {
  const auto& a = c.args;
  const ar::Pose pose = ar::sheet_pose({number(a[1]), number(a[2]), number(a[3])},
                                       {number(a[4]), number(a[5]), number(a[6])});
  run.device().ar_tracking().set_pose(a[0].text, pose);
  run.device().ar_camera().set_pose(a[0].text, pose);
  return done();
}

// A relative FILE is taken from the script's own folder, so a script works from any working
// directory; with no folder known the path stays as written. An unreadable or undecodable file is
// returned as an error and leaves the look as it was.
Outcome colour(ScenarioRun& run, const ScenarioCommand& c) {
  std::filesystem::path path(*c.args[1].file());
  const std::string& folder = run.script().folder;
  if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
  TextResult read = read_text(path.string());
  if (!read.ok()) return error(read.error);
  DecodedPng png =
      decode_png(std::span(reinterpret_cast<const uint8_t*>(read.text.data()), read.text.size()));
  if (!png.ok()) return error(path.string() + ": " + png.error);
  run.device().ar_camera().set_look(c.args[0].text, std::move(png.image));
  return done();
}

Outcome camera(ScenarioRun& run, const ScenarioCommand& c) {
  const auto& a = c.args;
  // Anything but "yuv" becomes rgba, which is sound only while the check admits just those two
  // words.
  const ar::CameraFormat format = a[0].is("yuv") ? ar::CameraFormat::yuv : ar::CameraFormat::rgba;
  const int w = static_cast<int>(*parse_scenario_int(a[1].text));
  const int h = static_cast<int>(*parse_scenario_int(a[2].text));
  // The argument check lets 1 through, so "ar camera rgba 1 480" gets as far as this line and is
  // refused here.
  if (w < 2 || h < 2) return error("the camera image needs at least 2 x 2 pixels");
  run.device().ar_camera().set_format(format, w, h);
  return done();
}

}  // namespace

void add_ar_commands(ScenarioCommandTable& t) {
  t.add({"ar track", 2, 2, "ar track IMAGE STATE",
         "the AR framework reports the tracked image: added on first mention, then its state",
         [](const Args& a) {
           return first_error(
               {want_name(a[0], "IMAGE"), want_one_of(a[1], "STATE", {"0", "1", "2"})});
         },
         track});
  t.add({"ar colour", 2, 2, "ar colour IMAGE @FILE",
         "the printed sheet, as the device's camera sees it, now looks like FILE",
         [](const Args& a) {
           return first_error({want_name(a[0], "IMAGE"), want_file(a[1], "the picture")});
         },
         colour});
  t.add({"ar pose", 7, 7, "ar pose IMAGE X Y Z PITCH YAW ROLL",
         "where that sheet lies before the device's camera",
         [](const Args& a) {
           return first_error({want_name(a[0], "IMAGE"), want_any_number(a[1], "X"),
                               want_any_number(a[2], "Y"), want_any_number(a[3], "Z"),
                               want_any_number(a[4], "PITCH"), want_any_number(a[5], "YAW"),
                               want_any_number(a[6], "ROLL")});
         },
         pose});
  t.add({"ar camera", 3, 3, "ar camera rgba|yuv W H", "the camera image's format and size",
         [](const Args& a) {
           return first_error({want_one_of(a[0], "FORMAT", {"rgba", "yuv"}),
                               want_int(a[1], "W", 1, 8192), want_int(a[2], "H", 1, 8192)});
         },
         camera});
}

}  // namespace snowy::sim
