#include "sim/ar_commands.h"

#include <filesystem>

#include "platform/ar/scripted_image_provider.h"
#include "platform/ar/synthetic_camera.h"
#include "platform/ar/tracking.h"
#include "platform/render/png.h"
#include "platform/services/files.h"
#include "sim/device.h"

namespace snowy::sim {
namespace {

float number(const ScenarioArg& arg) {
  return static_cast<float>(*parse_scenario_number(arg.text));
}

std::string colour(Device& device, const ScenarioCommand& c, const std::string& folder) {
  std::filesystem::path path(*c.args[1].file());
  if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
  TextResult read = read_text(path.string());
  if (!read.ok()) return read.error;
  DecodedPng png =
      decode_png(std::span(reinterpret_cast<const uint8_t*>(read.text.data()), read.text.size()));
  if (!png.ok()) return path.string() + ": " + png.error;
  device.ar_camera().set_look(c.args[0].text, std::move(png.image));
  return "";
}

}  // namespace

std::string run_ar_command(Device& device, const ScenarioCommand& c,
                           const std::string& script_folder) {
  const auto& a = c.args;
  if (c.name == "ar track") {
    const auto state = static_cast<ar::TrackingState>(*parse_scenario_int(a[1].text));
    device.ar_tracking().set_state(a[0].text, state);
    device.ar_camera().place(a[0].text);
    return "";
  }
  if (c.name == "ar pose") {
    const ar::Pose pose = ar::sheet_pose({number(a[1]), number(a[2]), number(a[3])},
                                         {number(a[4]), number(a[5]), number(a[6])});
    device.ar_tracking().set_pose(a[0].text, pose);
    device.ar_camera().set_pose(a[0].text, pose);
    return "";
  }
  if (c.name == "ar colour") return colour(device, c, script_folder);
  if (c.name == "ar camera") {
    const ar::CameraFormat format = a[0].is("yuv") ? ar::CameraFormat::yuv : ar::CameraFormat::rgba;
    const int w = static_cast<int>(*parse_scenario_int(a[1].text));
    const int h = static_cast<int>(*parse_scenario_int(a[2].text));
    if (w < 2 || h < 2) return "the camera image needs at least 2 x 2 pixels";
    device.ar_camera().set_format(format, w, h);
    return "";
  }
  return "the simulator has no AR command " + c.name;
}

}  // namespace snowy::sim
