/*
 * Covers WAV encoding and decoding on byte buffers, then playback of clips through AudioSource in
 * a stepped World. The decoder tests start from encode_wav() output and patch or cut it at fixed
 * offsets, so they depend on its layout: a 12-byte header, a format chunk of 8 + 16 bytes, then
 * the data chunk. Playback tests count frames of 1/60 s and compare the source's time and state.
 */
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "platform/core/game_object.h"
#include "platform/media/audio_source.h"
#include "platform/services/files.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::MediaTest;

std::vector<uint8_t> bytes_of(const char* text) {
  // Leaves out the terminating zero, so the buffer holds just the visible characters.
  return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

TEST(Wav, EncodedClipDecodesToTheSameSamples) {
  AudioClip clip;
  clip.sample_rate = 22050;
  clip.channels = 2;
  // Includes both ends of the 16-bit range; six samples over two channels make the three frames
  // checked below.
  clip.samples = {0, -1, 32767, -32768, 12, -12};
  AudioClipResult back = decode_wav(encode_wav(clip), "x.wav");
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(back.clip->sample_rate, 22050);
  EXPECT_EQ(back.clip->channels, 2);
  EXPECT_EQ(back.clip->samples, clip.samples);
  EXPECT_EQ(back.clip->frame_count(), 3u);
}

TEST(Wav, EightBitSamplesAndUnknownChunksAreRead) {
  AudioClip clip;
  clip.sample_rate = 8000;
  clip.channels = 1;
  clip.samples = {0};
  std::vector<uint8_t> wav = encode_wav(clip);
  // An odd-sized "LIST" chunk before "fmt " (padded), and 8-bit samples 0x80 (silence) and 0xff.
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  wav.insert(wav.begin() + 12, list.begin(), list.end());
  // Start of the format chunk's body: 12 + 12 + 8 = 32. The sample data then starts at 32 + 16 + 8
  // = 56.
  const size_t fmt = 12 + list.size() + 8;
  wav[fmt + 12] = 1;  // block align
  wav[fmt + 14] = 8;  // bits per sample
  const size_t data = fmt + 16 + 8;
  // The two bytes of the single 16-bit sample are reused as two 8-bit samples, so the buffer keeps
  // its length.
  wav[data - 4] = 2;  // data size
  wav[data] = 0x80;
  wav[data + 1] = 0xff;
  AudioClipResult back = decode_wav(wav);
  ASSERT_TRUE(back.ok()) << back.error;
  // 8-bit samples are unsigned around 0x80: 0x80 becomes 0, and 0xff becomes (255 - 128) << 8 =
  // 32512.
  EXPECT_EQ(back.clip->samples, (std::vector<int16_t>{0, 127 << 8}));
}

TEST(Wav, BrokenFilesAreRefusedWithAReason) {
  AudioClip clip;
  clip.sample_rate = 8000;
  clip.channels = 1;
  clip.samples.assign(100, 5);
  const std::vector<uint8_t> good = encode_wav(clip);
  // The data chunk still announces 200 bytes, but only 190 remain.
  std::vector<uint8_t> cut(good.begin(), good.end() - 10);
  std::vector<uint8_t> compressed = good;
  // Offset 20 is the format tag, the first field after the 12-byte header and the 8-byte chunk
  // header.
  compressed[20] = 3;  // float samples
  // 12 + 8 + 16 = 36 bytes, which ends just before the data chunk.
  std::vector<uint8_t> no_data(good.begin(), good.begin() + 36);
  struct Case {
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {bytes_of("hello, not a sound"), "not a WAV file (no RIFF/WAVE header)"},
      {cut, "WAV data is cut short"},
      {compressed, "WAV data is not plain PCM"},
      {no_data, "WAV file has no data chunk"},
      {{}, "not a WAV file (no RIFF/WAVE header)"},
  };
  for (const Case& c : cases) {
    AudioClipResult r = decode_wav(c.bytes);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, c.reason);
  }
}

TEST(Wav, AMissingFileNamesItsPath) {
  AudioClipResult r = read_wav_file("/nonexistent/horn.wav");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("/nonexistent/horn.wav"), std::string::npos) << r.error;
}

TEST_F(MediaTest, AudioSourcePlaysFromTheStartAndStopsAtTheEnd) {
  auto& source = world.create("Music").add<AudioSource>();
  source.clip = tone(0.5);
  frame();
  EXPECT_FALSE(source.playing());
  source.play();
  // 15 frames are 0.25 s, half of the clip. After the restart, 31 frames are about 0.517 s and
  // pass its end.
  frame(15);
  EXPECT_TRUE(source.playing());
  EXPECT_NEAR(source.time(), 0.25, 1e-6);
  source.play();  // again from the start
  EXPECT_DOUBLE_EQ(source.time(), 0);
  frame(31);
  EXPECT_FALSE(source.playing());
}

TEST_F(MediaTest, LoopingSourceStartsOverAndMuteSilencesIt) {
  auto& source = world.create("Music").add<AudioSource>();
  source.clip = tone(0.5);
  source.loop = true;
  source.play();
  // 36 frames are 0.6 s, so the 0.5 s clip is 0.1 s into its second round.
  frame(36);
  EXPECT_TRUE(source.playing());
  EXPECT_NEAR(source.time(), 0.1, 1e-6);
  source.set_volume(0.4f);
  EXPECT_FLOAT_EQ(source.audible_volume(), 0.4f);
  source.mute = true;
  EXPECT_FLOAT_EQ(source.audible_volume(), 0);
  // Out of range on purpose: the volume is clamped to 1. Muting changes only audible_volume(), not
  // volume().
  source.set_volume(7);
  EXPECT_FLOAT_EQ(source.volume(), 1);
}

TEST_F(MediaTest, UnreadableClipFileLeavesTheSourceStoppedAndSaysWhy) {
  testing::TempDir dir;
  ASSERT_EQ(write_text(dir / "music.wav", "not a sound"), "");
  GameObject& holder = world.create("背景音乐");
  holder.set_active(false);  // scene values first, then it wakes
  auto& source = holder.add<AudioSource>();
  source.clip = tone(1);  // replaced by what the file holds: nothing
  source.clip_path = dir / "music.wav";
  source.play_on_awake = true;
  holder.set_active(true);
  frame();
  EXPECT_FALSE(source.playing());
  // A failed load clears the clip set above, so the source can't play a sound other than the one
  // its path names.
  EXPECT_EQ(source.clip, nullptr);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().text,
            "AudioSource on \"背景音乐\" has no clip: " + (dir / "music.wav") +
                ": not a WAV file (no RIFF/WAVE header)");
}

TEST_F(MediaTest, ReadableClipFilePlaysOnAwake) {
  testing::TempDir dir;
  std::vector<uint8_t> wav = encode_wav(*tone(2));
  ASSERT_EQ(write_all(dir / "music.wav", wav), "");
  GameObject& holder = world.create("背景音乐");
  holder.set_active(false);
  auto& source = holder.add<AudioSource>();
  source.clip_path = dir / "music.wav";
  source.play_on_awake = true;
  holder.set_active(true);
  frame(60);
  EXPECT_TRUE(source.playing());
  EXPECT_NEAR(source.time(), 1, 1e-6);
  // The clip is named after the file alone, without its directory.
  EXPECT_EQ(source.clip->name, "music.wav");
}

}  // namespace
}  // namespace snowy
