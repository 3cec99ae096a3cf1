/*
 * Drives a video player through simulated frames and checks its position, events, drawn pixels,
 * error reports and text fields. Calling frame(n) moves time on by n sixtieths of a second, so 60
 * frames are 1000 ms of video. Clips come from clip_of, whose pixels encode the time they show,
 * and VideoTest collects what its player raises, so that a test can compare whole event sequences.
 * Tests that build their own object use MediaTest directly.
 */
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "platform/core/fields.h"
#include "platform/media/audio_source.h"
#include "platform/media/video_player.h"
#include "platform/render/texture.h"
#include "platform/services/files.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::MediaTest;

std::shared_ptr<VideoClip> clip_of(double ms) {
  auto clip = std::make_shared<VideoClip>();
  clip->name = "clip";
  clip->duration_ms = ms;
  clip->width = 4;
  clip->height = 2;
  clip->frame_rate = 10;
  // Each frame is one grey level: its index.
  clip->draw_frame = [](double seconds, Image& frame) {
    // The 0.5 rounds to the nearest index, as 0.3 s times 10 may land just under 3 and would be
    // cut to 2. The index must fit a byte: at 15 s it is 150.
    const auto level = uint8_t(seconds * 10 + 0.5);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) frame.set(x, y, {level, level, level, 255});
  };
  return clip;
}

struct VideoTest : MediaTest {
  VideoPlayer& player = world.create("雪夜快线").add<VideoPlayer>();
  std::vector<std::string> events;
  int ends = 0;
  // The callbacks write to events and ends through this, so both connections are declared after
  // those members and are made once they exist.
  Connection on_event = player.media_event.connect(
      [this](VideoEvent e) { events.push_back(std::string(to_string(e))); });
  Connection on_end = player.loop_point_reached.connect([this] { ++ends; });
};

TEST_F(VideoTest, PositionAdvancesWithFrameTimeOnlyWhilePlaying) {
  player.clip = clip_of(15000);
  frame(6);
  EXPECT_DOUBLE_EQ(player.position_ms(), 0);
  player.play();
  frame(60);
  EXPECT_NEAR(player.position_ms(), 1000, 1e-6);
  player.pause();
  frame(60);
  EXPECT_NEAR(player.position_ms(), 1000, 1e-6);
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(events, (std::vector<std::string>{"started", "paused"}));
}

TEST_F(VideoTest, SeekClampsToTheClipAndIgnoresNonNumbers) {
  player.clip = clip_of(15000);
  struct Case {
    // The cases share one player, so order matters: NaN follows the seek clamped to 15000 and must
    // leave that position alone, which a reset to 0 would not.
    double to, expect;
  } cases[] = {{10001, 10001}, {-5, 0}, {99999, 15000}, {std::nan(""), 15000}, {0, 0}};
  for (const Case& c : cases) {
    player.seek(c.to);
    EXPECT_DOUBLE_EQ(player.position_ms(), c.expect) << c.to;
  }
}

TEST_F(VideoTest, EndOfAClipStopsItAndRaisesTheEndEvent) {
  player.clip = clip_of(500);
  player.play();
  // 31 frames are about 517 ms, safely past the end at 500 ms, yet the position must stop at
  // exactly 500.
  frame(31);
  EXPECT_FALSE(player.is_playing());
  EXPECT_DOUBLE_EQ(player.position_ms(), 500);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"started", "finished"}));
  player.play();  // from the start again
  EXPECT_DOUBLE_EQ(player.position_ms(), 0);
  EXPECT_TRUE(player.is_playing());
}

TEST_F(VideoTest, LoopingClipStartsOverAtItsEnd) {
  player.clip = clip_of(500);
  player.is_looping = true;
  player.play();
  // 36 frames are 600 ms: one pass of 500 ms, then 100 ms carried over into the second.
  frame(36);
  EXPECT_TRUE(player.is_playing());
  EXPECT_NEAR(player.position_ms(), 100, 1e-6);
  EXPECT_EQ(ends, 1);
}

TEST_F(VideoTest, FramesGoToTheTargetTexture) {
  player.clip = clip_of(15000);
  player.target_texture = std::make_shared<Texture>(1, 1);
  // A seek draws at once, without play or a frame: the 1 x 1 texture takes the clip's width, and
  // 300 ms gives grey level 3.
  player.seek(300);
  EXPECT_EQ(player.target_texture->width(), 4);
  EXPECT_EQ(player.target_texture->data()[0], 3);
  player.play();
  frame(12);  // 500 ms
  EXPECT_EQ(player.target_texture->data()[0], 5);
}

TEST_F(VideoTest, PlayingWithoutAClipIsAnErrorThatLogs) {
  player.play();
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(events, (std::vector<std::string>{"error"}));
  EXPECT_TRUE(
      log.contains(LogLevel::error, "VideoPlayer on \"雪夜快线\": nothing to play (no clip)"));
  player.clip = clip_of(1000);
  player.play();
  EXPECT_TRUE(player.is_playing());
}

TEST_F(MediaTest, UnreadableSoundTrackLeavesTheVideoStopped) {
  testing::TempDir dir;
  GameObject& holder = world.create("雪夜快线");
  // Inactive while it is set up, so that clip, sound path and play_on_awake are all in place when
  // activation starts playback.
  holder.set_active(false);
  auto& player = holder.add<VideoPlayer>();
  player.clip = std::make_shared<VideoClip>(VideoClip{"v", 15000, 0, 0, 25, {}});
  player.sound_path = dir / "missing.wav";
  player.play_on_awake = true;
  holder.set_active(true);
  frame(10);
  EXPECT_FALSE(player.is_playing());
  EXPECT_DOUBLE_EQ(player.position_ms(), 0);
  EXPECT_NE(player.error().find("missing.wav"), std::string::npos) << player.error();
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().text, "VideoPlayer on \"雪夜快线\": " + player.error());
  player.play();
  EXPECT_FALSE(player.is_playing());
}

TEST_F(MediaTest, VolumeIsClampedAndADisabledPlayerDoesNotAdvance) {
  auto& player = world.create("v").add<VideoPlayer>();
  player.clip = clip_of(15000);
  player.set_volume(-1);
  EXPECT_FLOAT_EQ(player.volume(), 0);
  player.set_volume(0.5f);
  EXPECT_FLOAT_EQ(player.volume(), 0.5f);
  player.play();
  // No frame runs between play and this, so any movement in the next 30 frames would come from an
  // inactive object.
  player.object().set_active(false);
  frame(30);
  EXPECT_DOUBLE_EQ(player.position_ms(), 0);
}

TEST_F(VideoTest, FieldsPlayPauseSeekAndSetTheVolume) {
  player.clip = clip_of(15000);
  Fields fields = fields_of(player);
  EXPECT_EQ(fields.set("playing", "true"), "");
  EXPECT_TRUE(player.is_playing());
  EXPECT_EQ(fields.set("position", "10001"), "");
  EXPECT_EQ(fields.get("position"), "10001");
  EXPECT_EQ(fields.set("playing", "false"), "");
  EXPECT_FALSE(player.is_playing());
  EXPECT_EQ(fields.set("volume", "0"), "");
  EXPECT_EQ(fields.get("volume"), "0");
  // A rejected value is answered with a message and changes nothing: the position still reads
  // 10001 afterwards.
  EXPECT_EQ(fields.set("position", "soon"), "\"soon\" is not a number");
  EXPECT_EQ(fields.get("position"), "10001");
}

TEST_F(MediaTest, AudioSourceFieldsMuteAndPlay) {
  auto& source = world.create("背景音乐").add<AudioSource>();
  source.clip = tone(1);
  Fields fields = fields_of(source);
  EXPECT_EQ(fields.set("mute", "true"), "");
  EXPECT_TRUE(source.mute);
  EXPECT_EQ(fields.set("playing", "true"), "");
  EXPECT_EQ(fields.get("playing"), "true");
  EXPECT_EQ(fields.set("volume", "0.25"), "");
  EXPECT_EQ(fields.get("volume"), "0.25");
  EXPECT_EQ(fields.set("playing", "maybe"), "\"maybe\" is not true or false");
}

}  // namespace
}  // namespace snowy
