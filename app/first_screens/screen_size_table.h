#pragma once
// The known device screen sizes and how the first screens (the intro loader, the information
// panel) grow their root for each: one side by a number of UI design units, or nothing.

namespace screen_sizes {

enum class Side { none, width, height };

struct Adjustment {
  Side side = Side::none;
  float amount = 0;             // design units added to that side
  bool portrait_entry = false;  // a portrait size of the table ("none" rows included)
};

// The row for a screen of width x height pixels; sizes outside the table change nothing and are
// not portrait entries. Two landscape rows differ from their neighbours on purpose: 2248 x 1080
// grows in height (like its portrait twin), and 2340 x 1080 gets no change while 1080 x 2340
// grows in height by 300.
Adjustment adjustment_for(int width, int height);

}  // namespace screen_sizes
