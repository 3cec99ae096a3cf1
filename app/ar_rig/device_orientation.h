#pragma once
// DeviceOrientation: sits beside the region capture and keeps its texture-coordinate flags in
// step with the screen orientation, restarting the capture's texture reset after each change.
// With a back camera the first frame always applies the orientation's flags; after that only a
// change of orientation does. A front camera's flags are left as the scene set them.

#include <memory>

#include "platform/core/component.h"
#include "platform/core/screen.h"

namespace snowy {
class Material;
}
class RegionCapture;

class DeviceOrientation : public snowy::Component {
 public:
  static constexpr std::string_view kClassName = "DeviceOrientation";
  bool FrontCamera = false;
  bool FlipX = false, FlipY = false, Rotate90 = false;
  bool FlipX_check = false, FlipY_check = false, Rotate90_check = false;
  bool Init = false;
  snowy::ScreenOrientation Orient = snowy::ScreenOrientation::portrait;
  std::shared_ptr<snowy::Material> CustomBackgroundMaterial;

  struct Flags {
    bool flip_x = false, flip_y = false, rotate90 = false;
    friend bool operator==(const Flags&, const Flags&) = default;
  };
  // The flags that give an upright, unmirrored capture from a back camera held in `orientation`.
  // `display_transform`: the capture maps through the AR framework's display transform (its
  // camera background) rather than the camera SDK's background plane. In portrait upside down
  // the two differ: the framework's transform leaves the horizontal factor unmirrored there, so
  // the capture must mirror it itself, or the picture comes out mirrored top to bottom.
  static Flags flags_for(snowy::ScreenOrientation orientation, bool display_transform);

  // When the scene starts: the capture's flags and the orientation now.
  void start() override;
  // Every frame.
  void update() override;
  void declare_fields(snowy::Fields& fields) override;

 private:
  RegionCapture* capture() const;
};
