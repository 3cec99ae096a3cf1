#pragma once
// Scene 3, the scan-and-submit screen: the screen package "scan" with its controller; the AR rig
// of the AR scene (AR camera, which is the scene's main camera, tagged "MainCamera"; the printed
// sheet's target with its region capture, render-to-texture camera and train); the recognition
// probe switched by the target's found and lost events; the preview train before its own camera.

#include <string>

#include "scenes/screen_panel.h"

namespace snowy {
class World;
}

// Object names of the scene, for tests and scenarios.
namespace scan_scene {
inline constexpr const char* kPanel = kScreenPanelName;
inline constexpr const char* kPreviewCamera = "场景相机";
inline constexpr const char* kPreviewTrain = "相机上的火车";
inline constexpr const char* kArContent = "AR物体";
inline constexpr const char* kProbe = "AR识别检测对象";
// The layer the preview train is drawn on, seen only by the preview camera.
inline constexpr int kPreviewLayer = 9;
}  // namespace scan_scene

// Its sheet and screen package come from the streaming assets of the World's services.
void build_scan_scene(snowy::World& world);
