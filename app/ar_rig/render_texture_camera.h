#pragma once
// RenderTextureCamera: a camera placed under the region object that renders only that object's
// layer into a render texture of its own. The picture's longer side is TextureResolution pixels;
// its aspect is the aspect of the camera object's world scale. On request (MakeScreen) the
// current output is read back at the end of the frame, written as a PNG into the temporary-cache
// folder, its path is recorded in the entry record's ImagePath, and the camera switches itself
// off, so that its output texture keeps the captured picture.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"

namespace snowy {
class Camera;
class RenderTexture;
}  // namespace snowy

// How a capture ended: the saved picture's path, or why nothing was saved.
struct CaptureResult {
  std::string path;     // full path of the PNG; "" when nothing was saved
  std::string failure;  // "" when the picture was saved
  bool ok() const { return failure.empty(); }
};

class RenderTextureCamera : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "RenderTextureCamera";
  RenderTextureCamera();
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // --- Scene values --------------------------------------------------------------------------
  int32_t TextureResolution = 512;  // pixels of the output's longer side

  // After each capture's write, once the entry record and the camera were updated: the
  // picture's path, or why it could not be written (a full disk, a folder that cannot be
  // written, a name that is no plain file name). A capture that failed is no photo.
  snowy::Event<const CaptureResult&> saved;

  // --- State ---------------------------------------------------------------------------------
  std::string screensPath;  // folder of saved pictures; set on the first save
  int32_t TextureResolutionX = 0;
  int32_t TextureResolutionY = 0;
  snowy::Ref<snowy::Camera> Render_Texture_Camera;            // the camera of this object
  std::shared_ptr<snowy::RenderTexture> CameraOutputTexture;  // owned; no depth buffer

  // Called once before the first frame of this component: takes the camera of this object and
  // starts rendering into a fresh texture.
  void start() override;

  // The current output texture (null before start).
  std::shared_ptr<snowy::RenderTexture> GetRenderTexture() const { return CameraOutputTexture; }
  // (Re)creates the output texture at the size the object's scale gives, makes it the camera's
  // target, gives the camera object its parent's layer and renders only that layer.
  void StartRenderingToTexture();
  // Captures the current output into cache/FileName.png. Path is accepted for callers that
  // name a folder; the picture always goes to the temporary-cache folder. A camera switched off
  // by an earlier capture is switched on for this one, so that it is not blank.
  void MakeScreen(std::string Path, std::string FileName);
  // The read-back at the end of the frame; started by MakeScreen.
  snowy::Task TakeScreen(std::string FileName);
  // What TakeScreen does once the frame has been rendered: encodes the current output as PNG and
  // saves it through saveImg, all at once. Returns saveImg's path ("" when nothing was saved).
  std::string SaveOutput(std::string FileName);
  // Writes the PNG bytes to screensPath/FileName.png, records the path in the entry record and
  // switches the camera off. Returns the path, or "" when the file could not be written (then
  // the record and the camera are left as they were).
  std::string saveImg(std::vector<uint8_t> imgPng, std::string FileName);

  // Width and height that StartRenderingToTexture gives for an object scale (sx, sy) and the
  // longer side `resolution`, computed in 32-bit floating point and truncated toward zero.
  static std::pair<int32_t, int32_t> output_size(float sx, float sy, int32_t resolution);
};
