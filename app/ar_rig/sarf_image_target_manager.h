#pragma once
// SARF_ImageTargetManager: binds every newly detected tracked image to the target behaviours that
// stand for the same sheet. One per AR scene, on the object of the framework's tracked-image
// manager. The binding key is a name: the reference image's name equals the name of the texture
// that the behaviour holds in imageTarget.

#include "platform/ar/tracked_image_manager.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"

namespace SARF {

class SARF_ImageTargetManager : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "SARF_ImageTargetManager";
  // The framework's tracked-image manager on the same object, fetched in awake().
  snowy::Ref<snowy::ar::TrackedImageManager> ImgTrackedManager;

  // When the object is created: fetches the tracked-image manager of its own object.
  // The data-model fields by name (platform/core/fields.h).
  void declare_fields(snowy::Fields& fields) override;
  void awake() override;
  // While enabled, OnTrackedImagesChanged follows the manager's change notification.
  void on_enable() override;
  void on_disable() override;

  // Binds each added image to every behaviour whose imageTarget has the image's reference name;
  // updated and removed images are ignored.
  void OnTrackedImagesChanged(const snowy::ar::TrackedImagesChanged& changes);

 private:
  snowy::Connection subscription_;
};

}  // namespace SARF
