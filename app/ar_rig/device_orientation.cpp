/*
 * Picks the capture's flip and rotate flags from the screen orientation and passes them to the
 * RegionCapture on the same object. start() takes the capture's flags as the baseline; update()
 * notes the flags, works them out anew when the orientation has changed, and hands them on if they
 * then differ from the note. A steady orientation therefore restarts no texture reset.
 */
#include "app/ar_rig/device_orientation.h"

#include "app/ar_rig/region_capture.h"
#include "platform/core/fields.h"
#include "platform/core/world.h"
#include "platform/render/material.h"

DeviceOrientation::Flags DeviceOrientation::flags_for(snowy::ScreenOrientation orientation,
                                                      bool display_transform) {
  switch (orientation) {
    case snowy::ScreenOrientation::landscape_right:
      return {true, false, false};
    case snowy::ScreenOrientation::landscape_left:
      return {false, true, false};
    case snowy::ScreenOrientation::portrait:
      return {true, true, true};
    // With the framework's transform this gives {true, false, true}, with the background plane
    // {false, false, true}.
    case snowy::ScreenOrientation::portrait_upside_down:
      return {display_transform, false, true};
  }
  // A value outside the four cases gets no flip and no rotation.
  return {};
}

RegionCapture* DeviceOrientation::capture() const { return object().get<RegionCapture>(); }

void DeviceOrientation::start() {
  if (RegionCapture* rc = capture()) {
    FlipX = rc->FlipX;
    FlipY = rc->FlipY;
    Rotate90 = rc->Rotate90;
  }
  Orient = world().screen().orientation;
}

void DeviceOrientation::update() {
  // The note is taken before the flags are worked out, so the test further down sees just what
  // this call changed. A flag written between two frames is already in the note and does not count
  // as a change.
  FlipX_check = FlipX;
  FlipY_check = FlipY;
  Rotate90_check = Rotate90;
  RegionCapture* rc = capture();
  const snowy::ScreenOrientation now = world().screen().orientation;
  // Init is false until the first pass, which forces the flags to be worked out even if start()
  // has already recorded the same orientation.
  if (now != Orient || !Init) {
    if (!FrontCamera) {
      const Flags f = flags_for(now, rc && rc->uses_framework_background());
      FlipX = f.flip_x;
      FlipY = f.flip_y;
      Rotate90 = f.rotate90;
    }
    Orient = now;
    Init = true;
  }
  if (FlipX == FlipX_check && FlipY == FlipY_check && Rotate90 == Rotate90_check) return;
  if (!rc) return;
  rc->FlipX = FlipX;
  rc->FlipY = FlipY;
  rc->Rotate90 = Rotate90;
  // The material is fetched from the capture once and then kept; without one no reset is started.
  if (!CustomBackgroundMaterial) CustomBackgroundMaterial = rc->CustomBackgroundMaterial;
  if (CustomBackgroundMaterial) start_task(rc->ResetYUVTextures());
}

void DeviceOrientation::declare_fields(snowy::Fields& fields) {
  fields.add("FrontCamera", FrontCamera);
  fields.add("FlipX", FlipX);
  fields.add("FlipY", FlipY);
  fields.add("Rotate90", Rotate90);
  fields.add("FlipX_check", FlipX_check);
  fields.add("FlipY_check", FlipY_check);
  fields.add("Rotate90_check", Rotate90_check);
  fields.add("Init", Init);
  fields.add(
      "Orient", [this] { return std::to_string(static_cast<int>(Orient)); },
      [this](const std::string& text) -> std::string {
        auto v = snowy::parse_field_int(text);
        // A message refuses the text and leaves Orient as it was; an empty result means it was
        // taken.
        if (!v || *v < 1 || *v > 4) return "\"" + text + "\" is not an orientation from 1 to 4";
        Orient = static_cast<snowy::ScreenOrientation>(*v);
        return "";
      });
  fields.add("CustomBackgroundMaterial", [this] {
    return CustomBackgroundMaterial ? CustomBackgroundMaterial->name() : std::string("none");
  });
}
