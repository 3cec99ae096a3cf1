#pragma once
// TrainDrawing: where, in the colouring area's printed drawing, the child colours each vehicle.
//
// The faces of the model that the side view does not show (roofs, floors, the ends) take their
// colour from the nearest place of the same vehicle's drawing that a child colours: inside a
// part enclosed by the print's outlines, a few texels clear of them, and not the paper around the
// vehicle (whatever reaches the edge of the vehicle's window without crossing an outline). The
// search runs once over the print, when the drawing is made; the model then reads the answers
// while it is built (a table of the nearest coloured texel for every texel of each window).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/image.h"
#include "scenes/train_model.h"

class TrainDrawing {
 public:
  // `print` is the colouring area as printed (outlines dark on white paper), v from the bottom as
  // a texture reads it; `windows` are the vehicles' side-view windows in it.
  TrainDrawing(const snowy::Image& print, const std::vector<SideViewWindow>& windows);

  // The texture coordinates of the nearest coloured place of the vehicle whose window is
  // `window` (one of those given) to `uv`; nullopt when the window is unknown or has none.
  std::optional<snowy::Vec2> nearest_coloured(const SideViewWindow& window, snowy::Vec2 uv) const;

  // Whether the texel at `uv` is a coloured place of the vehicle of `window`.
  bool is_coloured(const SideViewWindow& window, snowy::Vec2 uv) const;

 private:
  struct Table {
    SideViewWindow window{};
    int x0 = 0, y0 = 0, width = 0, height = 0;  // the window in print pixels, rows from the top
    std::vector<int> nearest;                   // per texel: the index of its nearest coloured one
    std::vector<uint8_t> coloured;              // per texel: 1 where a child colours
  };
  static Table make_table(const snowy::Image& print, const SideViewWindow& window);
  const Table* table_for(const SideViewWindow& window) const;
  int image_width_ = 0, image_height_ = 0;
  std::vector<Table> tables_;
};

// The drawing of the packaged train sheet (ASSETS/sheets/train.json), read and searched once per
// process and kept; nullptr when it cannot be read (the model then uses its side view's edges).
const TrainDrawing* packaged_train_drawing(const std::string& assets_dir);
