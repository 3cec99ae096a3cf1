/*
 * Gives scenarios their "ar ..." commands, which steer the simulated device's camera and tracking.
 * Each table row pairs a check, which looks at the arguments alone and returns "" or a complaint,
 * with a function that acts on the device. Those functions dereference parsed values without
 * testing them, so they depend on the checks having passed. Sheet commands act on the scripted
 * provider, the synthetic camera or both, while source and tracking commands choose which camera
 * and which provider the World uses.
 */
#include "sim/scenario/ar_commands.h"

#include <filesystem>
#include <optional>

#include "platform/ar/captured_frame_source.h"
#include "platform/ar/frame_folder_source.h"
#include "platform/ar/photo_frame_source.h"
#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracking.h"
#include "platform/ar/video_frame_source.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "sim/device/device.h"
#include "sim/scenario/scenario_args.h"
#include "sim/scenario/scenario_run.h"

namespace snowy::sim {
namespace {

using Args = ScenarioArgs;

// The parse result is dereferenced untested, so the argument must already be known to be a number.
float number(const ScenarioArg& arg) {
  return static_cast<float>(*parse_scenario_number(arg.text));
}

// The sheet is made known to both sides: the provider reports its state, and the synthetic camera
// has it placed in view. The cast fits because the check admits only 0, 1 and 2.
Outcome track(ScenarioRun& run, const ScenarioCommand& c) {
  const auto state = static_cast<ar::TrackingState>(*parse_scenario_int(c.args[1].text));
  run.device().ar_tracking().set_state(c.args[0].text, state);
  run.device().ar_camera().place(c.args[0].text);
  return done();
}

// Arguments 1 to 3 are the position and 4 to 6 the angles. Provider and camera get the same pose,
// so that what tracking reports agrees with what the camera shows.
Outcome pose(ScenarioRun& run, const ScenarioCommand& c) {
  const auto& a = c.args;
  const ar::Pose pose = ar::sheet_pose({number(a[1]), number(a[2]), number(a[3])},
                                       {number(a[4]), number(a[5]), number(a[6])});
  run.device().ar_tracking().set_pose(a[0].text, pose);
  run.device().ar_camera().set_pose(a[0].text, pose);
  return done();
}

// A relative path is taken from the script's folder: with folder "demo", the file "red.png" is
// read from "demo/red.png". If reading or decoding fails, the sheet keeps its earlier look,
// because set_look comes last.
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
  const ar::CameraFormat format = a[0].is("yuv") ? ar::CameraFormat::yuv : ar::CameraFormat::rgba;
  const int w = static_cast<int>(*parse_scenario_int(a[1].text));
  const int h = static_cast<int>(*parse_scenario_int(a[2].text));
  // The check lets 1 through, so a size such as 1 x 480 is refused only here, when the command
  // runs.
  if (w < 2 || h < 2) return error("the camera image needs at least 2 x 2 pixels");
  run.device().ar_camera().set_format(format, w, h);
  return done();
}

// A path of the script's: @FILE or plain (with its {cache}-like names expanded), relative to the
// script's folder.
std::string script_path(ScenarioRun& run, const ScenarioCommand& c, std::size_t i) {
  // An @FILE is used as written; only a plain argument goes through run.arg and has its names
  // expanded.
  const ScenarioArg& a = c.args[i];
  std::filesystem::path path(a.file() ? *a.file() : run.arg(c, i));
  const std::string& folder = run.script().folder;
  if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
  return path.string();
}

Outcome source(ScenarioRun& run, const ScenarioCommand& c) {
  const auto& a = c.args;
  Device& device = run.device();
  if (a[0].is("synthetic")) {
    // A null source makes the device fall back to its own synthetic camera.
    device.use_frame_source(nullptr);
    return done();
  }
  // 0 stands for "no FPS given", which cannot clash with a real value because the check starts at
  // 0.1. A folder of frames then runs at 30, while a video is handed the 0 itself.
  const double fps = a.size() > 2 ? *parse_scenario_number(a[2].text) : 0;
  std::shared_ptr<ar::CapturedFrameSource> captured;
  if (a[0].is("photo"))
    captured = std::make_shared<ar::PhotoFrameSource>(script_path(run, c, 1));
  else if (a[0].is("frames"))
    captured = std::make_shared<ar::FrameFolderSource>(script_path(run, c, 1), fps > 0 ? fps : 30);
  else if (a[0].is("video"))
    captured = ar::VideoFrameSource::video_file(script_path(run, c, 1), fps);
  else
    captured = ar::VideoFrameSource::webcam(
        a.size() > 1 ? static_cast<int>(*parse_scenario_int(a[1].text)) : 0);
  // The "ar camera" command sets only the synthetic camera's format, which is copied to the new
  // source here. To shape a captured source, "ar camera" therefore has to come before "ar source".
  captured->set_format(device.ar_camera().format());
  // A calibration wins over a field of view; with neither, the source is told nothing.
  if (device.ar_calibration)
    captured->set_calibration(*device.ar_calibration);
  else if (device.ar_field_of_view)
    captured->set_field_of_view(*device.ar_field_of_view);
  device.use_frame_source(captured);
  return done();
}

// Stores the value for sources created later; a source already in use keeps what it was given. A
// calibration file that fails to load leaves the earlier settings as they were.
Outcome intrinsics(ScenarioRun& run, const ScenarioCommand& c) {
  Device& device = run.device();
  if (c.args[0].file()) {
    std::string why;
    auto calibration = ar::load_camera_calibration(script_path(run, c, 0), why);
    if (!calibration) return error(why);
    device.ar_calibration = calibration;
  } else {
    // Without this reset an earlier calibration would still take precedence and the new angle
    // would have no effect.
    device.ar_calibration.reset();
    device.ar_field_of_view = static_cast<float>(*parse_scenario_number(c.args[0].text));
  }
  return done();
}

// Takes effect at once in a running World, because use_detection installs the AR session again.
Outcome tracking(ScenarioRun& run, const ScenarioCommand& c) {
  run.device().use_detection(c.args[0].is("detect"));
  return done();
}

// Returns "" when the arguments fit the KIND. For example, "video clip.mp4 25" passes, "photo
// a.png 25" is refused for its extra argument, and "frames shots 0" is refused because 0 is below
// the lowest FPS.
std::string check_source(const Args& a) {
  if (std::string e =
          want_one_of(a[0], "KIND", {"photo", "video", "frames", "synthetic", "webcam"});
      !e.empty())
    return e;
  const std::string kind = a[0].text;
  if (kind == "synthetic") return a.size() == 1 ? "" : "ar source synthetic takes nothing more";
  if (kind == "webcam")
    return a.size() > 2    ? "ar source webcam takes at most an INDEX"
           : a.size() == 2 ? want_int(a[1], "INDEX", 0, 63)
                           : "";
  if (a.size() < 2) return "ar source " + kind + " needs a FILE";
  if (kind == "photo" && a.size() > 2) return "ar source photo takes one FILE";
  if (a[1].text.empty()) return "the FILE must not be empty";
  return a.size() > 2 ? want_number(a[2], "FPS", 0.1, 1000) : "";
}

}  // namespace

// In each row the two numbers are the fewest and the most arguments. The checks index their
// arguments directly, so the minimum must cover every index that a check reads without testing the
// size.
void add_ar_commands(ScenarioCommandTable& t) {
  t.add({"ar source", 1, 3, "ar source photo|video|frames|webcam|synthetic [FILE|DIR|INDEX] [FPS]",
         "the device's camera: a photo, a video, a folder of frames, a webcam or the synthetic "
         "camera",
         check_source, source});
  // Only a plain number is checked for range here; whether a calibration file can be read shows
  // when the command runs.
  t.add({"ar intrinsics", 1, 1, "ar intrinsics @CALIBRATION|DEGREES",
         "the intrinsics of the camera sources that follow: a calibration file or a field of view",
         [](const Args& a) { return a[0].file() ? "" : want_number(a[0], "DEGREES", 10, 170); },
         intrinsics});
  t.add({"ar tracking", 1, 1, "ar tracking detect|scripted",
         "tracking by detecting the sheets in the camera's frames, or as the script says",
         [](const Args& a) {
           return want_one_of(a[0], "MODE", {"detect", "scripted"});
         },
         tracking});
  t.add({"ar track", 2, 2, "ar track IMAGE STATE",
         "the AR framework reports the tracked image: added on first mention, then its state",
         [](const Args& a) {
           // These three texts are what track() casts to a TrackingState, so the list and that
           // enum must change together.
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
           // Positions and angles have no range, so negative values are accepted too.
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
