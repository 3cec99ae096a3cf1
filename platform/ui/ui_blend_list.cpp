/*
 * Stores each blend as an Op, with the coverage bytes of mask runs pooled in masks_, and later
 * carries the ops out on a picture. Recording marks the list unsorted; finish() must run before
 * replay(), whose row search relies on the order.
 */
#include "platform/ui/ui_blend_list.h"

#include <algorithm>
#include <cstring>

namespace snowy {

void UiBlendList::clear() {
  ops_.clear();
  masks_.clear();
  sorted_ = true;
}

void UiBlendList::pixel(int x, int y, Rgba c, float coverage) {
  ops_.push_back({y, x, 1, Kind::pixel, c, coverage, 0, {}});
  sorted_ = false;
}

void UiBlendList::opaque_run(int x, int y, size_t n, Rgba c) {
  ops_.push_back({y, x, static_cast<uint32_t>(n), Kind::opaque, c, 1, 0, {}});
  sorted_ = false;
}

void UiBlendList::run(int x, int y, size_t n, const BlendRunColour& c) {
  ops_.push_back({y, x, static_cast<uint32_t>(n), Kind::run, {}, 0, 0, c});
  sorted_ = false;
}

void UiBlendList::mask_run(int x, int y, const uint8_t* mask, size_t n, Rgba c, float alpha) {
  // Taken before the insert, so it marks where this run's bytes begin: with 10 bytes stored, a run
  // of 5 gets offset 10. Unlike a pointer, it survives masks_ reallocating.
  const auto offset = static_cast<uint32_t>(masks_.size());
  masks_.insert(masks_.end(), mask, mask + n);
  ops_.push_back({y, x, static_cast<uint32_t>(n), Kind::mask, c, alpha, offset, {}});
  sorted_ = false;
}

void UiBlendList::finish() {
  if (sorted_) return;
  // Stable because overlapping blends do not commute: swapping two in a row could put an earlier
  // shape on top.
  std::stable_sort(ops_.begin(), ops_.end(), [](const Op& a, const Op& b) { return a.y < b.y; });
  sorted_ = true;
}

void UiBlendList::replay(Image& picture, int row_begin, int row_end) const {
  // For rows [4, 8) and ops at rows 2, 4, 4, 9, this finds the first 4 and the loop stops at 9.
  auto first = std::lower_bound(ops_.begin(), ops_.end(), row_begin,
                                [](const Op& op, int row) { return op.y < row; });
  for (auto it = first; it != ops_.end() && it->y < row_end; ++it) {
    const Op& op = *it;
    uint8_t* p = picture.row(op.y) + static_cast<size_t>(op.x) * 4;
    switch (op.kind) {
      case Kind::pixel:
        blend_pixel(p, op.c, op.f);
        break;
      case Kind::opaque: {
        const uint8_t px[4] = {op.c.r, op.c.g, op.c.b, 255};
        for (size_t i = 0; i < op.n; ++i) std::memcpy(p + 4 * i, px, 4);
        break;
      }
      case Kind::run:
        blend_run(p, op.n, op.run);
        break;
      case Kind::mask:
        blend_mask_run(p, masks_.data() + op.mask, op.n, op.c, op.f);
        break;
    }
  }
}

}  // namespace snowy
