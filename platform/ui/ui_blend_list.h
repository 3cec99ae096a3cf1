#pragma once
// UiBlendList: a drawing kept as the blends it made, in order, so that it can be laid again over
// another picture with exactly the bytes drawing it there would give.
//
// The UI canvas writes pixels in four ways (a pixel at a coverage, an opaque run, a run at one
// opacity, a run under a coverage mask); each blend reads only the pixel it writes, so replaying
// the same blends in the same order over any background is the same as drawing anew, while the
// shapes' coverage, the text layout and the picture sampling are not computed again. Blends of
// different rows never touch the same pixel: the list is kept ordered by row (keeping the order
// within a row), and a band of rows replays on its own.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/render/image.h"
#include "platform/ui/ui_blend_run.h"

namespace snowy {

class UiBlendList {
 public:
  void clear();
  bool empty() const { return ops_.empty(); }

  // What the canvas does, recorded instead of done (arguments as blend_pixel, blend_run and
  // blend_mask_run take them; x, y the first pixel).
  void pixel(int x, int y, Rgba c, float coverage);
  void opaque_run(int x, int y, size_t n, Rgba c);
  void run(int x, int y, size_t n, const BlendRunColour& c);
  void mask_run(int x, int y, const uint8_t* mask, size_t n, Rgba c, float alpha);

  // Orders the blends by row, keeping their order within each row; call once all are recorded.
  void finish();

  // Lays the blends of rows [row_begin, row_end) over the picture, in recorded order. The
  // picture must have the size the drawing was recorded for.
  void replay(Image& picture, int row_begin, int row_end) const;

 private:
  enum class Kind : uint8_t { pixel, opaque, run, mask };
  struct Op {
    int32_t y, x;
    uint32_t n;
    Kind kind;
    Rgba c;
    float f;             // coverage (pixel) or alpha (mask)
    uint32_t mask;       // offset of the run's coverage in masks_
    BlendRunColour run;  // for runs
  };
  std::vector<Op> ops_;
  std::vector<uint8_t> masks_;
  bool sorted_ = true;
};

}  // namespace snowy
