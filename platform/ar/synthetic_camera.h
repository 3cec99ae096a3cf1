#pragma once
// SyntheticCamera: a frame source that renders the printed sheets lying before the device.
//
// Each sheet is a flat rectangle of its printed size (from the reference libraries of the
// World's TrackedImageManagers, or given with add_sheet), posed in the AR camera's frame
// (tracking.h), showing its reference picture or, after set_look, the picture a child coloured.
// The sheets are rendered with the pinhole intrinsics of the image (pinhole_intrinsics) through
// the same display geometry as the camera background (display_transform.h), so a sheet corner
// projected through the AR camera and mapped by the display transform lands where the corner is
// seen in the image. Sampling is an exact inverse homography per pixel with bilinear filtering
// from a mip level chosen by the sheet's scale in the image; the table around the sheets is a
// plain light wood colour with a faint grain, and a sheet seen from behind is plain paper.
//
// A sheet appears once it is placed (set_pose, set_look or place). A frame is rendered again only
// when something that shows changes (poses, looks, format, screen orientation, the
// sheets known); otherwise acquire returns the same image and version. The screen's size does not
// change the sensor's image (only how much of it shows), its orientation does.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/camera_frame.h"
#include "platform/ar/tracking.h"
#include "platform/core/ref.h"
#include "platform/render/image.h"
#include "platform/render/texture.h"

namespace snowy::ar {

class SyntheticCamera : public FrameSource {
 public:
  SyntheticCamera();

  // The camera image's format and size (default rgba 1920 x 1080); both at least 2.
  void set_format(CameraFormat format, int width, int height);
  CameraFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Puts the sheet before the camera at the default pose, if it is not there yet.
  void place(const std::string& name);
  // Where the sheet lies (camera frame); places it.
  void set_pose(const std::string& name, const Pose& pose);
  // What the sheet looks like now (a picture of the whole sheet, stretched over it); places it.
  // A sheet known only by its look is printed 0.210 m wide (A4 portrait).
  void set_look(const std::string& name, Image picture);
  // A sheet not in any reference library of the World (tests): printed `width_m` wide.
  void add_sheet(const std::string& name, float width_m, Image picture);
  // Takes every sheet away (poses, looks and added sheets).
  void clear();

  const CameraImage& acquire(World& world) override;

 private:
  struct Picture;  // a picture with its mip levels
  struct Sheet {
    bool placed = false;
    Pose pose = default_sheet_pose();
    std::shared_ptr<Picture> look;  // set_look
    std::shared_ptr<Picture> own;   // add_sheet
    float own_width = 0;            // add_sheet
  };
  struct Drawn {  // what one sheet of the last frame was drawn from
    std::string name;
    Pose pose;
    std::shared_ptr<Picture> picture;  // kept, so an address is never taken for another
    float width;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  std::vector<Drawn> visible_sheets(World& world);
  void render(World& world, const std::vector<Drawn>& sheets);

  CameraFormat format_ = CameraFormat::rgba;
  int width_ = kDefaultCameraWidth, height_ = kDefaultCameraHeight;
  std::map<std::string, Sheet> sheets_;
  // Pictures of library sheets, decoded once per texture; an entry whose texture is gone (a new
  // scene's texture may take its address) is dropped.
  struct LibraryPicture {
    Ref<Texture> texture;
    std::shared_ptr<Picture> picture;
  };
  std::map<const Texture*, LibraryPicture> library_pictures_;
  Image table_;  // the empty table, painted once per size

  CameraImage image_;
  Image before_yuv_;  // in YUV format, the frame drawn before its conversion
  std::vector<Drawn> drawn_;
  int drawn_turns_ = -1;
  bool format_changed_ = true;
};

}  // namespace snowy::ar
