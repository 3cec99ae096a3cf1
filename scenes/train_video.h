#pragma once
// The AR train's video: a snowy night through which a little train rides past the station lamps,
// 16 seconds long, its frames drawn by code.

#include <memory>

namespace snowy {
struct VideoClip;
}

namespace train_video {
inline constexpr double kDurationMs = 16000;
inline constexpr int kWidth = 128, kHeight = 72;
inline constexpr double kFrameRate = 25;
}  // namespace train_video

std::shared_ptr<snowy::VideoClip> make_train_video();
