#pragma once
// OneEuroFilter: smooths a noisy signal with a low-pass filter whose cut-off rises with the
// signal's speed: steady while the value rests, little lag while it moves.

namespace snowy::ar {

class OneEuroFilter {
 public:
  // min_cutoff: cut-off (Hz) at rest; beta: how fast the cut-off rises with speed (per unit of
  // the value per second); derivative_cutoff: the cut-off for the speed estimate.
  explicit OneEuroFilter(double min_cutoff = 1.0, double beta = 0.0, double derivative_cutoff = 1.0)
      : min_cutoff_(min_cutoff), beta_(beta), derivative_cutoff_(derivative_cutoff) {}

  // The filtered value at time `t` (seconds). The first value, and any value at a time not after
  // the last one, passes through and restarts the filter from there.
  double filter(double value, double t);
  void reset() { started_ = false; }

 private:
  double min_cutoff_, beta_, derivative_cutoff_;
  bool started_ = false;
  double last_t_ = 0, last_value_ = 0, last_derivative_ = 0;
};

}  // namespace snowy::ar
