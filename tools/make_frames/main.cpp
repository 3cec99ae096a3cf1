// make_frames: writes a set of camera frames of the coloured train sheet on desks, and frames
// without it, for measuring sheet detection (see frame_set.h).
//
//   make_frames [--lens DEGREES] SHEET_JSON OUT_DIR [SHEET_FRAMES [EMPTY_FRAMES [SEED]]]
//
// writes OUT_DIR/sheet_NNNN.jpg, OUT_DIR/empty_NNNN.jpg, OUT_DIR/colouring_K.png (the colouring
// area as the child left it, colouring K) and OUT_DIR/truth.csv: one line per frame with its
// file, whether it shows the sheet, the sheet's corners (top left, top right, bottom right,
// bottom left; pixel centres at integers), its coverage of the frame, its tilt in degrees,
// whether it lies wholly inside the frame and its colouring. Defaults: 300 and 200 frames,
// seed 13, a lens of 60 degrees across the frame's width (--lens: 10 to 150).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <stdexcept>
#include <string>

#include "platform/ar/frames/frame_set.h"

namespace {

std::string numbered(const char* prefix, int i, const char* ext) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%04d.%s", prefix, i, ext);
  return name;
}

// The frames are JPEG already: written as they are, not compressed again.
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot write the file");
}

}  // namespace

// Frames of each room light besides the set's own (lights/LIGHT/sheet_NNNN.jpg).
constexpr int kFramesPerLight = 60;

int main(int argc, char** argv) {
  snowy::frames::FrameSetOptions options;
  if (argc > 2 && std::string(argv[1]) == "--lens") {
    options.horizontal_fov = static_cast<float>(std::atof(argv[2]));
    argc -= 2, argv += 2;
  }
  if (argc < 3 || !(options.horizontal_fov >= 10 && options.horizontal_fov <= 150)) {
    std::fprintf(stderr,
                 "usage: make_frames [--lens DEGREES] SHEET_JSON OUT_DIR [SHEET_FRAMES "
                 "[EMPTY_FRAMES [SEED]]]\n");
    return 2;
  }
  try {
    const int sheets = argc > 3 ? std::atoi(argv[3]) : 300;
    const int empties = argc > 4 ? std::atoi(argv[4]) : 200;
    if (argc > 5) options.seed = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
    const snowy::frames::PrintedSheet sheet = snowy::frames::read_printed_sheet(argv[1]);
    const snowy::frames::FrameSet set(sheet.bgr, sheet.colouring_area, options);
    const std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out);
    for (int k = 0; k < options.colourings; ++k)
      cv::imwrite((out / numbered("colouring", k, "png")).string(), set.true_colouring(k));
    std::ofstream csv(out / "truth.csv");
    csv << "file,has_sheet,x0,y0,x1,y1,x2,y2,x3,y3,coverage,tilt,inside,colouring\n";
    for (int i = 0; i < sheets; ++i) {
      const snowy::frames::Frame f = set.sheet_frame(i);
      const std::string name = numbered("sheet", i, "jpg");
      write_bytes(out / name, f.jpeg);
      csv << name << ",1";
      for (const cv::Point2f& c : f.truth.corners) csv << ',' << c.x << ',' << c.y;
      csv << ',' << f.truth.coverage << ',' << f.truth.tilt << ',' << f.truth.inside << ','
          << f.truth.colouring << '\n';
    }
    // The first frames again in each other room light, the sheet where it lay (truth.csv holds).
    const int lit = std::min(sheets, kFramesPerLight);
    for (snowy::frames::RoomLight light : snowy::frames::kRoomLights) {
      if (light == snowy::frames::RoomLight::mixed) continue;
      const std::filesystem::path folder = out / "lights" / snowy::frames::to_string(light);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < lit; ++i)
        write_bytes(folder / numbered("sheet", i, "jpg"), set.sheet_frame(i, light).jpeg);
    }
    for (int i = 0; i < empties; ++i) {
      const std::string name = numbered("empty", i, "jpg");
      write_bytes(out / name, set.empty_frame(i).jpeg);
      csv << name << ",0,0,0,0,0,0,0,0,0,0,0,0,0\n";
    }
    std::printf("%d frames with the sheet, %d without, in %s; the first %d again in %s/lights/\n",
                sheets, empties, argv[2], lit, argv[2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_frames: %s\n", e.what());
    return 1;
  }
}
