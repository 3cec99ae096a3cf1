/*
 * Converts between WAV bytes and clips of 16-bit samples. decode_wav() walks the chunks after the
 * 12-byte header, takes channels, rate and bit depth from "fmt " and returns at the first "data"
 * chunk, so the format has to come before it. read_wav_file() adds the file access and puts the
 * path in front of decode errors, while encode_wav() writes a fixed 44-byte header followed by the
 * samples.
 */
#include "platform/media/audio_clip.h"

#include <cstring>

#include "platform/services/files.h"

namespace snowy {
namespace {

// Reads little-endian whatever the host's byte order. Bounds are not checked, so the caller must
// have made sure that four bytes exist from at.
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint16_t u16_at(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
bool tag_at(std::span<const uint8_t> b, size_t at, const char* tag) {
  return at + 4 <= b.size() && std::memcmp(b.data() + at, tag, 4) == 0;
}

void put_u32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void put_u16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void put_tag(uint8_t* at, const char* tag) { std::memcpy(at, tag, 4); }

AudioClipResult failure(std::string why) { return {nullptr, std::move(why)}; }

}  // namespace

AudioClipResult decode_wav(std::span<const uint8_t> b, std::string name) {
  if (b.size() < 12 || !tag_at(b, 0, "RIFF") || !tag_at(b, 8, "WAVE"))
    return failure("not a WAV file (no RIFF/WAVE header)");
  int channels = 0, bits = 0;
  uint32_t rate = 0;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = u32_at(b, at + 4);
    const size_t body = at + 8;
    if (tag_at(b, at, "fmt ")) {
      if (size < 16 || body + 16 > b.size()) return failure("WAV format chunk is too short");
      if (u16_at(b, body) != 1) return failure("WAV data is not plain PCM");
      channels = u16_at(b, body + 2);
      rate = u32_at(b, body + 4);
      bits = u16_at(b, body + 14);
      if (channels < 1 || channels > 2)
        return failure("WAV has " + std::to_string(channels) + " channels (1 or 2 are read)");
      if (bits != 8 && bits != 16)
        return failure("WAV has " + std::to_string(bits) + "-bit samples (8 or 16 are read)");
      // The upper limit also keeps the later cast of rate to int in range.
      if (rate == 0 || rate > 384000)
        return failure("WAV sample rate " + std::to_string(rate) + " is out of range");
      have_format = true;
    } else if (tag_at(b, at, "data")) {
      if (!have_format) return failure("WAV data comes before its format");
      // The loop condition keeps body within b.size(), so this subtraction cannot wrap, whereas
      // body + size could where size_t has 32 bits.
      if (size > b.size() - body) return failure("WAV data is cut short");
      auto clip = std::make_shared<AudioClip>();
      clip->name = std::move(name);
      clip->sample_rate = int(rate);
      clip->channels = channels;
      const size_t bytes_per_sample = size_t(bits / 8);
      // Keeps whole frames only: 7 bytes of 16-bit stereo hold 3 samples, rounded down to 2, so no
      // frame lacks a channel.
      const size_t count = size / bytes_per_sample / size_t(channels) * size_t(channels);
      clip->samples.resize(count);
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      for (size_t i = 0; i < count; ++i)
        clip->samples[i] =
            bits == 16 ? int16_t(u16_at(b, body + 2 * i)) : int16_t((int(b[body + i]) - 128) << 8);
      return {std::move(clip), ""};
    }
    // Chunks are padded to an even length.
    const uint64_t next = uint64_t(body) + size + (size & 1);
    if (next > b.size()) break;
    at = size_t(next);
  }
  return failure(have_format ? "WAV file has no data chunk" : "WAV file has no format chunk");
}

AudioClipResult read_wav_file(const std::string& path) {
  ReadResult file = read_all(path);
  if (!file.ok()) return failure(file.error);
  AudioClipResult result = decode_wav(file.bytes, file_name_of(path));
  if (!result.ok()) result.error = path + ": " + result.error;
  return result;
}

std::vector<uint8_t> encode_wav(const AudioClip& clip) {
  const uint32_t data_size = uint32_t(clip.samples.size() * 2);
  const uint16_t channels = uint16_t(clip.channels);
  std::vector<uint8_t> out(44 + size_t(data_size));
  uint8_t* p = out.data();
  put_tag(p, "RIFF");
  // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36 plus the data: 100
  // stereo frames are 400 data bytes and give 436.
  put_u32(p + 4, 36 + data_size);
  put_tag(p + 8, "WAVE");
  put_tag(p + 12, "fmt ");
  put_u32(p + 16, 16);
  put_u16(p + 20, 1);
  put_u16(p + 22, channels);
  put_u32(p + 24, uint32_t(clip.sample_rate));
  put_u32(p + 28, uint32_t(clip.sample_rate) * channels * 2);
  put_u16(p + 32, uint16_t(channels * 2));
  put_u16(p + 34, 16);
  put_tag(p + 36, "data");
  put_u32(p + 40, data_size);
  for (size_t i = 0; i < clip.samples.size(); ++i)
    put_u16(p + 44 + 2 * i, uint16_t(clip.samples[i]));
  return out;
}

}  // namespace snowy
