/*
 * Accumulates the timings of each frame as plain sums and bin counts, and derives rates and shares
 * only when they are asked for. record() reads the wall clock itself, so it belongs once in each
 * frame, close to when the frame ends. print() draws on the same totals and leaves them unchanged.
 */
#include "host/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace snowy::host {
namespace {
double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A zero total gives "0%" instead of a division by zero, so print() works before the first record.
std::string percent(double part, double whole) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.0f%%", whole > 0 ? 100 * part / whole : 0.0);
  return buf;
}
}  // namespace

void FrameStats::record(const FrameTimes& f) {
  double now = wall_seconds();
  // A negative value marks that nothing has been recorded yet; reset() brings it back.
  if (first_wall_ < 0) first_wall_ = now;
  last_wall_ = now;
  ++frames_;
  work_ += f.work;
  capture_ += f.capture;
  present_ += f.present;
  worst_ = std::max(worst_, f.work);
  double ms = f.work * 1000;
  // A time equal to a limit belongs to the bin above it: 8 ms lands in bin 2, and 120 ms passes
  // all eight limits into the last bin.
  size_t bin = 0;
  while (bin < kBinLimitsMs.size() && ms >= kBinLimitsMs[bin]) ++bin;
  ++bins_[bin];
}

double FrameStats::work_fps() const { return work_ > 0 ? frames_ / work_ : 0; }

double FrameStats::shown_fps() const {
  double wall = last_wall_ - first_wall_;
  // The wall time spans the gaps between records, one fewer than the records: 61 records over one
  // second give 60.
  return frames_ > 1 && wall > 0 ? (frames_ - 1) / wall : 0;
}

void FrameStats::print(std::ostream& out) const {
  char line[160];
  double mean = frames_ ? work_ / frames_ : 0;
  std::snprintf(line, sizeof line,
                "%llu frames: %.1f fps shown, work %.2f ms a frame (%.0f fps of work), worst "
                "%.2f ms\n",
                static_cast<unsigned long long>(frames_), shown_fps(), mean * 1000, work_fps(),
                worst_ * 1000);
  out << line;
  // Capture and present are parts of the work, so drawing is the remainder: 10 ms with 2 and 3
  // taken out leaves 50%. The clamp keeps timer differences from giving a negative share.
  double drawing = std::max(0.0, work_ - capture_ - present_);
  out << "  shares of the work: drawing " << percent(drawing, work_) << ", capture "
      << percent(capture_, work_) << ", presenting " << percent(present_, work_) << "\n";
  out << "  frame time histogram (ms):\n";
  for (size_t i = 0; i < bins_.size(); ++i) {
    double lo = i == 0 ? 0 : kBinLimitsMs[i - 1];
    if (i < kBinLimitsMs.size())
      std::snprintf(line, sizeof line, "  %6.1f - %6.1f  %8llu  %s\n", lo, kBinLimitsMs[i],
                    static_cast<unsigned long long>(bins_[i]), percent(bins_[i], frames_).c_str());
    else
      std::snprintf(line, sizeof line, "  %6.1f -         %8llu  %s\n", lo,
                    static_cast<unsigned long long>(bins_[i]), percent(bins_[i], frames_).c_str());
    out << line;
  }
}

}  // namespace snowy::host
