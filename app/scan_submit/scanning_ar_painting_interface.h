#pragma once
// The scan-and-submit screen (scene 3): the user points the camera at the coloured sheet, takes
// the photo that becomes the entry picture, previews the coloured train (resize, spin), fills
// the two-page entry form and submits; the entry number that comes back is stored and shown. A
// device that has already submitted opens on the stored number and may start again from there.
//
// Pages: the screen's controller "状态" (1 already submitted, 2 scanning without the sheet,
// 3 scanning with the sheet recognised, 4 form and result) and "提交作品" (0 first form page,
// 1 second form page, 2 result).

#include <string>

#include "app/ar_rig/render_texture_camera.h"
#include "app/scan_submit/upload_pictures.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/task.h"
#include "platform/ui/ui_screen.h"

namespace snowy {
class Controller;
class GameObject;
class MeshRenderer;
class UiNode;
}  // namespace snowy

class ScanningArPaintingInterface : public snowy::Component {
 public:
  static constexpr const char* kScanning = "AR状态检测";
  static constexpr const char* kReadyToUpload = "准备上传";

  // --- Bound when the scene starts -------------------------------------------------------------
  snowy::UiNode* main = nullptr;                  // root of the panel's screen package
  snowy::Controller* AR检测结果控制器 = nullptr;  // controller "状态"
  snowy::Controller* AR提交结果控制器 = nullptr;  // controller "提交作品"

  // --- Scene values ----------------------------------------------------------------------------
  snowy::Ref<snowy::GameObject> 相机上的火车;  // the train before the scene camera (preview)
  snowy::Ref<snowy::GameObject> 场景相机;      // the camera that shows the preview
  snowy::Ref<snowy::GameObject> AR物体;        // AR content while scanning
  // While this renderer is enabled the printed sheet counts as recognised.
  snowy::Ref<snowy::MeshRenderer> AR识别检测对象;
  // The scene's render-to-texture camera, which the photo button asks for the picture.
  snowy::Ref<RenderTextureCamera> capture_camera;

  // --- State -----------------------------------------------------------------------------------
  std::string 状态;  // kScanning, then kReadyToUpload; "" before start

  static constexpr std::string_view kClassName = "ScanningArPaintingInterface";
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;

  // Called once before the scene's first update: binds the package, opens the right page and
  // binds the click handlers. Every other component of the scene has woken by then.
  void start() override;
  // Every frame: the Delete key, the preview's size and spin, the page refresh.
  void update() override;

  // The upload of the entry, started on this object by a valid submit: the two steps of
  // app/scan_submit/upload_pictures.h around the request, on the photo named by the entry record's
  // ImagePath and the five inputs; shows the entry number that comes back, and goes home on an
  // empty reply. Dies with the screen: a reply after that is dropped.
  snowy::Task UploadPictures();

  // Size of the previewed train for a slider value, in single precision: v * 0.033 + 0.7.
  static float preview_scale(float slider_value) { return slider_value * 0.033f + 0.7f; }

  // How the last photo ended (empty before the first): its picture, or why none was saved.
  const CaptureResult& last_capture() const { return last_capture_; }

 private:
  void bind_clicks();
  void take_photo();
  void on_photo_saved(const CaptureResult& result);
  void show_scanning_again();
  void leave_preview();
  void first_page_next();
  void submit();
  void go_home();
  void start_again();

  void refresh_page();
  void spin_preview();
  bool follows_recognition() const;  // no stored number, or re-upload mode
  snowy::UiNode* ui(const char* name) const;
  void show(const char* name, bool shown) const;
  std::string input_text(const char* name) const;
  EntryFormValues inputs() const;  // the five inputs' texts, as typed
  void show_upload_result(const std::string& number);
  void run_upload_bar();

  snowy::UiScreen screen_{*this};
  CaptureResult last_capture_;
  bool listens_to_capture_ = false;
  float upload_seconds_ = 0;  // how long the upload bar has run
};
