// The mixer plays what the app plays: at its volume, at the clip's own rate, continuous across
// frames, jumping only when the app seeks, stopping at the end unless it loops.

#include "platform/media/sound_mixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/media/audio_clip.h"

namespace snowy {
namespace {

// A mono clip of `frames` samples at `rate`, sample i worth i (so a position reads back).
std::shared_ptr<const AudioClip> ramp(int rate, int frames) {
  auto clip = std::make_shared<AudioClip>();
  clip->sample_rate = rate;
  clip->channels = 1;
  for (int i = 0; i < frames; ++i) clip->samples.push_back(static_cast<int16_t>(i));
  return clip;
}

std::shared_ptr<const AudioClip> constant(int16_t value, int frames, int channels = 1) {
  auto clip = std::make_shared<AudioClip>();
  clip->sample_rate = 1000;
  clip->channels = channels;
  clip->samples.assign(static_cast<size_t>(frames * channels), value);
  return clip;
}

std::vector<float> mix(SoundMixer& mixer, int frames) {
  std::vector<float> out(2 * static_cast<size_t>(frames), -9);
  mixer.mix(out.data(), frames);
  return out;
}

TEST(SoundMixer, PlaysAtTheVolumeAndTheClipsOwnRate) {
  SoundMixer mixer(2000);  // twice the clip's rate: each clip frame lasts two output frames
  mixer.set_voices({{nullptr, ramp(1000, 100), 0.010, 0.5f, false}});
  std::vector<float> out = mix(mixer, 4);
  // Starts at sample 10, half loud, the same on both speakers, half a sample a frame.
  EXPECT_FLOAT_EQ(out[0], 10 * 0.5f / 32768);
  EXPECT_FLOAT_EQ(out[1], out[0]);
  EXPECT_FLOAT_EQ(out[2], 10.5f * 0.5f / 32768);
  EXPECT_FLOAT_EQ(out[6], 11.5f * 0.5f / 32768);
}

TEST(SoundMixer, FollowsItsOwnClockUnlessTheAppJumps) {
  int owner = 0;
  SoundMixer mixer(1000);
  auto clip = ramp(1000, 1000);
  mixer.set_voices({{&owner, clip, 0.100, 1, false}});
  mix(mixer, 50);  // the mixer is at 0.150 now
  // The app's next frame says 0.140: close enough, the sound goes on from 0.150.
  mixer.set_voices({{&owner, clip, 0.140, 1, false}});
  EXPECT_FLOAT_EQ(mix(mixer, 1)[0], 150.0f / 32768);
  // A seek to 0.600 is followed at once.
  mixer.set_voices({{&owner, clip, 0.600, 1, false}});
  EXPECT_FLOAT_EQ(mix(mixer, 1)[0], 600.0f / 32768);
  // A voice the app no longer plays is silent.
  mixer.set_voices({});
  EXPECT_EQ(mixer.voice_count(), 0u);
  EXPECT_FLOAT_EQ(mix(mixer, 1)[0], 0);
}

TEST(SoundMixer, StopsAtTheEndUnlessItLoopsAndClipsTheSum) {
  struct Case {
    bool loop;
    float after_end;
  };
  for (Case c : {Case{false, 0}, Case{true, 0.5f}}) {
    SoundMixer mixer(1000);
    mixer.set_voices({{nullptr, constant(16384, 10), 0, 1, c.loop}});
    std::vector<float> out = mix(mixer, 25);
    EXPECT_FLOAT_EQ(out[2 * 5], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 20], c.after_end) << "loop " << c.loop;
  }
  SoundMixer mixer(1000);
  auto loud = constant(30000, 10, 2);
  mixer.set_voices({{nullptr, loud, 0, 1, false}, {&mixer, loud, 0, 1, false}});
  EXPECT_FLOAT_EQ(mix(mixer, 1)[0], 1.0f);
}

}  // namespace
}  // namespace snowy
