#pragma once
// AudioClip: a sound in memory, 16-bit PCM samples, and the WAV files it is read from and
// written to (RIFF "WAVE", format 1, 8 or 16 bits, 1 or 2 channels).
//
// Failures are values: decode_wav and read_wav_file give an error text and no clip.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace snowy {

struct AudioClip {
  std::string name;
  int sample_rate = 0;           // frames per second
  int channels = 0;              // 1 mono, 2 stereo
  std::vector<int16_t> samples;  // interleaved, frame_count() * channels values

  size_t frame_count() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
  double duration_seconds() const {
    return sample_rate > 0 ? double(frame_count()) / sample_rate : 0;
  }
};

struct AudioClipResult {
  std::shared_ptr<const AudioClip> clip;  // null on failure
  std::string error;                      // why there is no clip; "" on success
  bool ok() const { return clip != nullptr; }
};

// Decodes WAV bytes. Chunks other than "fmt " and "data" are skipped; a data chunk that is cut
// short is an error, not a shorter clip.
AudioClipResult decode_wav(std::span<const uint8_t> bytes, std::string name = {});
// Reads and decodes a WAV file; the clip is named after the file (without folders).
AudioClipResult read_wav_file(const std::string& path);
// 16-bit PCM WAV bytes of the clip.
std::vector<uint8_t> encode_wav(const AudioClip& clip);

}  // namespace snowy
