/*
 * Finds the wanted text with two forward searches and returns a copy of it.
 */
#include "app/exhibition/text_gain_center.h"

std::string TextGainCenter(std::string_view left, std::string_view right, std::string_view text) {
  if (left.empty() || right.empty() || text.empty()) return "";
  size_t at = text.find(left);
  if (at == std::string_view::npos) return "";
  size_t start = at + left.size();
  // Searching from start lets both markers be equal: a_b_c gives start 2, end 3.
  size_t end = text.find(right, start);
  if (end == std::string_view::npos) return "";
  return std::string(text.substr(start, end - start));
}
