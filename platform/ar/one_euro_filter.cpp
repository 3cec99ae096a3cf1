#include "platform/ar/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace snowy::ar {
namespace {

// The smoothing factor of an exponential filter with that cut-off over a step of dt seconds.
double alpha(double cutoff, double dt) {
  const double tau = 1.0 / (2 * std::numbers::pi * cutoff);
  return 1.0 / (1.0 + tau / dt);
}

}  // namespace

double OneEuroFilter::filter(double value, double t) {
  if (!started_ || !(t > last_t_)) {
    started_ = true;
    last_t_ = t;
    last_value_ = value;
    last_derivative_ = 0;
    return value;
  }
  const double dt = t - last_t_;
  const double derivative = (value - last_value_) / dt;
  last_derivative_ += alpha(derivative_cutoff_, dt) * (derivative - last_derivative_);
  const double cutoff = min_cutoff_ + beta_ * std::abs(last_derivative_);
  last_value_ += alpha(cutoff, dt) * (value - last_value_);
  last_t_ = t;
  return last_value_;
}

}  // namespace snowy::ar
