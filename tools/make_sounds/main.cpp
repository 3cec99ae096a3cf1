// Writes the AR experience's sounds into a folder (assets/media/ by default) as 16-bit mono WAV
// files: the looped background music, the song of the train's video and the horn.
//
//   make_sounds [FOLDER]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "platform/media/audio_clip.h"
#include "platform/services/files.h"

namespace {

// Builds each sound as a buffer of float samples, turns it into 16-bit mono and writes it as a WAV
// file. Tunes are lists of notes that melody lays end to end and mixes with a bass through
// add_note; the horn is computed directly from sines. All of them count time in samples of kRate,
// which has to stay above twice the highest frequency used, here 1760 Hz, the overtone of note 81.
constexpr int kRate = 8000;

struct Note {
  double midi;  // 0: a rest
  double beats;
};

// Equal temperament around note 69 = 440 Hz; twelve steps double the frequency, so 81 gives 880.
double frequency(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// A plucked, softly decaying voice, added onto the samples from `start` seconds.
void add_note(std::vector<float>& out, double start, double seconds, double hz, double gain) {
  const auto first = size_t(start * kRate);
  const auto count = size_t(seconds * kRate);
  for (size_t i = 0; i < count && first + i < out.size(); ++i) {
    const double t = double(i) / kRate;
    // Rises over the first 1/80 s (100 samples) to avoid a click, then decays to exp(-3), about 5
    // %, by the end of the note whatever its length.
    const double envelope = std::min(1.0, t * 80) * std::exp(-3.0 * t / seconds);
    const double wave =
        std::sin(2 * std::numbers::pi * hz * t) + 0.3 * std::sin(4 * std::numbers::pi * hz * t);
    out[first + i] += float(gain * envelope * wave);
  }
}

// Peaks beyond +-1, possible where notes overlap, are cut off first; full level then becomes
// 30000, inside the int16_t limit of 32767.
snowy::AudioClip to_clip(const std::vector<float>& samples) {
  snowy::AudioClip clip;
  clip.sample_rate = kRate;
  clip.channels = 1;
  for (float s : samples)
    clip.samples.push_back(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 30000)));
  return clip;
}

std::vector<float> melody(const std::vector<Note>& notes, double beat_seconds, double bass_midi) {
  double length = 0;
  for (const Note& n : notes) length += n.beats * beat_seconds;
  std::vector<float> out(size_t(length * kRate) + 1, 0);
  double t = 0;
  int beat = 0;
  for (const Note& n : notes) {
    // Notes sound half as long again as their beats and so ring into the next one; add_note cuts
    // the last at the end of the buffer. A rest only moves the time on.
    if (n.midi > 0) add_note(out, t, n.beats * beat_seconds * 1.5, frequency(n.midi), 0.35);
    t += n.beats * beat_seconds;
  }
  // One bass note a beat, raised by 7 semitones, a fifth, on the third of every four: 43, 43, 50,
  // 43.
  for (double b = 0; b * beat_seconds < length; b += 1, ++beat)
    add_note(out, b * beat_seconds, beat_seconds, frequency(bass_midi + (beat % 4 == 2 ? 7 : 0)),
             0.2);
  return out;
}

// 1.2 seconds of a two-tone horn with a little vibrato.
std::vector<float> horn() {
  std::vector<float> out(size_t(1.2 * kRate), 0);
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    // Fades in over 1/30 s and out over the last 1/8 s, so the sound starts and ends near silence.
    const double envelope = std::min(1.0, t * 30) * std::min(1.0, (1.2 - t) * 8);
    const double vibrato = 1 + 0.004 * std::sin(2 * std::numbers::pi * 6 * t);
    double v = 0;
    for (double hz : {311.0, 370.0})
      for (int h = 1; h <= 3; ++h)
        v += std::sin(2 * std::numbers::pi * hz * h * vibrato * t) / (h * 1.5);
    // The six sines add up to at most 2.44, so a gain of 0.25 peaks near 0.61 and to_clip has
    // nothing to cut.
    out[i] = float(0.25 * envelope * v);
  }
  return out;
}

bool write(const std::string& folder, const char* name, const std::vector<float>& samples) {
  const std::string path = folder + "/" + name;
  const std::string error = snowy::write_all(path, snowy::encode_wav(to_clip(samples)));
  if (!error.empty()) {
    std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "assets/media";
  if (!snowy::create_directories(folder)) {
    std::fprintf(stderr, "make_sounds: cannot create %s\n", folder.c_str());
    return 1;
  }
  // A waltz in G for the background, looped: 8 bars of three beats.
  const std::vector<Note> waltz = {{67, 1}, {71, 1}, {74, 1}, {72, 2}, {71, 1}, {69, 1},
                                   {72, 1}, {76, 1}, {74, 3}, {71, 1}, {74, 1}, {79, 1},
                                   {78, 2}, {76, 1}, {74, 1}, {72, 1}, {69, 1}, {67, 3}};
  // The video's song: a quick march.
  const std::vector<Note> march = {{72, 0.5}, {72, 0.5}, {79, 1}, {79, 1}, {81, 0.5},
                                   {81, 0.5}, {79, 2},   {77, 1}, {77, 1}, {76, 1},
                                   {76, 1},   {74, 1},   {74, 1}, {72, 2}, {0, 1},
                                   {72, 0.5}, {74, 0.5}, {76, 1}, {79, 1}, {72, 2}};
  // && stops at the first file that fails; those written before it stay in the folder.
  const bool ok = write(folder, "snow_waltz.wav", melody(waltz, 0.42, 43)) &&
                  write(folder, "train_song.wav", melody(march, 0.3, 48)) &&
                  write(folder, "horn.wav", horn());
  return ok ? 0 : 1;
}
