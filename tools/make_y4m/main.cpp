// make_y4m: a still picture (PNG or JPEG) as a YUV4MPEG2 video of repeated frames, the file that
// a browser's fake camera plays (chromium --use-file-for-fake-video-capture). 4:2:0, BT.601
// limited range, as cameras deliver; an odd width or height loses its last column or row.
//
//   make_y4m PICTURE OUT.y4m [FRAMES]     (FRAMES: 30 unless given; the browser loops them)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/render/picture.h"
#include "platform/services/files.h"

namespace {

// Rounds before clamping, so 254.6 gives 255 and -3.2 gives 0. The long bounds match what lround
// returns, as std::clamp takes one type for all three arguments.
uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: make_y4m PICTURE OUT.y4m [FRAMES]\n";
    return 2;
  }
  // atoi gives 0 for text that is not a number, so such an argument is refused below along with
  // zero and negative counts.
  int frames = argc == 4 ? std::atoi(argv[3]) : 30;
  if (frames <= 0) {
    std::cerr << "make_y4m: FRAMES must be a positive number\n";
    return 2;
  }
  snowy::ReadResult bytes = snowy::read_all(argv[1]);
  if (!bytes.ok()) {
    std::cerr << "make_y4m: " << bytes.error << "\n";
    return 1;
  }
  snowy::DecodedPicture picture = snowy::decode_picture(bytes.bytes);
  if (!picture.error.empty()) {
    std::cerr << "make_y4m: " << argv[1] << ": " << picture.error << "\n";
    return 1;
  }
  const snowy::Image& im = picture.image;
  // Clearing the lowest bit rounds down to even, so 641 becomes 640. A side of 1 becomes 0 and is
  // refused next.
  const int w = im.width & ~1, h = im.height & ~1;
  if (w < 2 || h < 2) {
    std::cerr << "make_y4m: the picture is too small\n";
    return 1;
  }
  // y must be declared first, since the chroma planes take a quarter of its size: one sample for
  // each 2 x 2 block.
  std::vector<uint8_t> y(static_cast<size_t>(w) * h), cb(y.size() / 4), cr(y.size() / 4);
  // Steps by the picture's own width, not w: with an odd width each source row still holds the
  // dropped column.
  auto px = [&](int x, int yy, int c) {
    return im.pixels[(static_cast<size_t>(yy) * im.width + x) * 4 + c];
  };
  // Luma runs from 16 for black to 16 + 219 = 235 for white.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      y[static_cast<size_t>(j) * w + i] = clamp_byte(
          16 + (219.0 / 255) * (0.299 * px(i, j, 0) + 0.587 * px(i, j, 1) + 0.114 * px(i, j, 2)));
  for (int j = 0; j < h / 2; ++j)
    for (int i = 0; i < w / 2; ++i) {
      double r = 0, g = 0, b = 0;
      // w and h are even, so 2 * i + 1 and 2 * j + 1 stay inside the cropped picture.
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          r += px(2 * i + dx, 2 * j + dy, 0) / 4.0;
          g += px(2 * i + dx, 2 * j + dy, 1) / 4.0;
          b += px(2 * i + dx, 2 * j + dy, 2) / 4.0;
        }
      size_t k = static_cast<size_t>(j) * (w / 2) + i;
      // The weights sum to zero, so any grey gives 128; pure blue gives 128 + 224 * 0.5 = 240.
      cb[k] = clamp_byte(128 + (224.0 / 255) * (-0.168736 * r - 0.331264 * g + 0.5 * b));
      cr[k] = clamp_byte(128 + (224.0 / 255) * (0.5 * r - 0.418688 * g - 0.081312 * b));
    }
  std::ofstream out(argv[2], std::ios::binary);
  out << "YUV4MPEG2 W" << w << " H" << h << " F30:1 Ip A1:1 C420jpeg\n";
  for (int f = 0; f < frames; ++f) {
    out << "FRAME\n";
    out.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size()));
    out.write(reinterpret_cast<const char*>(cb.data()), static_cast<std::streamsize>(cb.size()));
    out.write(reinterpret_cast<const char*>(cr.data()), static_cast<std::streamsize>(cr.size()));
  }
  // Closing flushes what is still buffered, so the test after it also catches a write that fails
  // only at the end.
  out.close();
  if (!out) {
    std::cerr << "make_y4m: " << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
