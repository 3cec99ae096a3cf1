#pragma once
// Scene 2, the AR experience, and the AR rig it is made of (reused by the scan-and-submit scene):
//
//   "AR Session Origin"   tracked-image manager (the sheet's reference image) + SARF manager
//   "ARCamera"            the AR camera with the camera background (and "BackgroundPlane"
//                         under it when the camera SDK's plane is the image source)
//   "TrainSheet"          SARF_ImageTargetBehaviour of the printed sheet
//     "Image"             the sheet's picture (shown only while editing)
//     "target"            the content, shown once the sheet is found:
//       "Region"          the region mesh: a grid over the colouring area, RegionCapture
//                         with its DeviceOrientation, on kRegionLayer, hidden from the AR camera
//         "RenderTextureCamera"  renders the region flat into the colouring texture, whose
//                         light SheetLightCorrection puts right
//         "LightProbe"    the colouring area and a band of the sheet around it, on
//                         kLightProbeLayer, hidden from the AR camera
//           "LightProbeCamera"  renders it small for the light correction
//       "Train"           the locomotive, wearing that texture (RC_Get_Texture), with its
//                         lights (GameGetColorUpdata)

#include <string>

#include "platform/ar/sheet_description.h"
#include "platform/core/screen.h"
#include "scenes/screen_panel.h"
#include "scenes/train_model.h"

namespace snowy {
class Camera;
class GameObject;
class World;
}  // namespace snowy
class GameGetColorUpdata;
class RegionCapture;
class RenderTextureCamera;
class SheetLightCorrection;
namespace SARF {
class SARF_ImageTargetBehaviour;
}

namespace ar_scene {
inline constexpr const char* kDefaultSheet = "train";  // assets/sheets/train.json
inline constexpr int kRegionLayer = 8;                 // the region mesh, seen by its camera only
inline constexpr int kRegionGridVertices = 32;         // per side of the region grid
inline constexpr float kTrainShareOfArea = 0.9f;    // train length, of the colouring area's width
inline constexpr int kLightProbeLayer = 10;         // the light probe, seen by its camera only
inline constexpr int kLightProbeGridVertices = 16;  // per side of the probe's grid
inline constexpr int kLightProbeWidth = 192;        // pixels across the probe's picture
}  // namespace ar_scene

// The train's length that makes it as long as most of the sheet's colouring area, so that it
// stands on the sheet the size of the drawing (kTrainDefaultLength without a sheet).
float train_length_for(const snowy::ar::LoadedSheet& sheet);

struct ArRigOptions {
  std::string sheet = ar_scene::kDefaultSheet;
  // Take the camera image from the camera SDK's background plane instead of the framework's
  // camera background.
  bool use_background_plane = false;
  // Put the train (and its lights) under "target"; a scene that shows its own model leaves it out.
  bool with_train = true;
};

struct ArRig {
  snowy::ar::LoadedSheet sheet;  // sheet.error says why the rig has no sheet content
  snowy::GameObject* session = nullptr;
  snowy::GameObject* ar_camera = nullptr;
  snowy::GameObject* sheet_target = nullptr;
  snowy::GameObject* content = nullptr;  // "target"
  snowy::GameObject* region = nullptr;
  SARF::SARF_ImageTargetBehaviour* target_behaviour = nullptr;
  RegionCapture* region_capture = nullptr;
  RenderTextureCamera* render_texture_camera = nullptr;
  snowy::Camera* capture_camera = nullptr;
  SheetLightCorrection* light_correction = nullptr;
  TrainModel train;                      // empty without options.with_train
  GameGetColorUpdata* lights = nullptr;  // on the train
  bool ok() const { return sheet.ok(); }
};

// Builds the rig into the world. The sheet comes from assets_dir/sheets/NAME.json; when it cannot
// be read, the rig has its AR camera and session only, and the error is logged.
ArRig build_ar_rig(snowy::World& world, const std::string& assets_dir,
                   const ArRigOptions& options = {});

// Scene 2, the AR experience: the rig without its default train, tracking switched off until the
// panel starts it, and
//
//   "target"                the sheet's content (see above)
//     "组"                  the train group (tag "组"), 脱离AR识别区
//       "雪夜快线"          the free model: CharacterAnimationController, ScaleAndRotate, the
//                           video player of its video, an audio source, the character animator
//         "Train"           the coloured locomotive and coach (RC_Get_Texture, GameGetColorUpdata)
//                           with "Ding", the wheels ("车轮", WheelRotation), "礼物组" and "雪人组"
//       "音频播放"          an audio source with the horn
//   "背景音乐"              looped music
//   "灯泡", "前灯", "尾灯"  the scene's light beams, hung above the view
//   "FGUI Camera"           the camera that draws the UI
//   "UIPanel"               the panel (package "arpanel"), AruiInterface, and the binding of its
//                           "去提交" button to AR切换场景
// Its sheet, media and screen package come from the streaming assets of the World's services.
void build_ar_scene(snowy::World& world);

namespace ar_scene {
inline constexpr const char* kGroup = "组";
inline constexpr const char* kFreeModel = "雪夜快线";
inline constexpr const char* kPanel = kScreenPanelName;
inline constexpr const char* kPanelPackage = "arpanel";
inline constexpr const char* kUiCamera = "FGUI Camera";
inline constexpr int kUiLayer = 5;
}  // namespace ar_scene
