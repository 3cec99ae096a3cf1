#pragma once
// The text between the first occurrence of `left` and the next occurrence of `right` after it;
// "" when any argument is empty or a marker is missing. With "_" and "_": a_b_c gives b.
// The ride screen and the selection screen each offer it as their own class-level function.

#include <string>
#include <string_view>

std::string TextGainCenter(std::string_view left, std::string_view right, std::string_view text);
