#pragma once
// A world with a log and its media, stepped at 60 frames per second.

#include <gtest/gtest.h>

#include <memory>

#include "platform/core/world.h"
#include "platform/media/audio_clip.h"
#include "platform/media/media_system.h"
#include "platform/services/services.h"

namespace snowy::testing {

struct MediaTest : ::testing::Test {
  Log log;  // before the world, which logs while it shuts down
  Services services = [this] {
    Services s;
    s.log = &log;
    return s;
  }();
  World world;
  MediaSystem& media = [this]() -> MediaSystem& {
    install_services(world, services);
    return world.add_system<MediaSystem>();
  }();

  void frame(int count = 1) {
    for (int i = 0; i < count; ++i) world.step(1.0 / 60);
  }

  static std::shared_ptr<AudioClip> tone(double seconds, int rate = 8000) {
    auto clip = std::make_shared<AudioClip>();
    clip->sample_rate = rate;
    clip->channels = 1;
    clip->samples.assign(size_t(seconds * rate), 1000);
    return clip;
  }
};

}  // namespace snowy::testing
