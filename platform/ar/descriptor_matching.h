#pragma once
// Brute-force matching of 256-bit binary descriptors (ORB) by Hamming distance, for the ratio test
// of sheet detection.

#include <vector>

#include <opencv2/core.hpp>

namespace snowy::ar {

// Distances at or beyond this count as "no match"; a runner-up that far lets any usable match
// pass the ratio test.
constexpr int kFarDescriptor = 100;

struct NearestDescriptor {
  int best = -1;                  // row of the table; -1 when none is nearer than kFarDescriptor
  int distance = kFarDescriptor;  // Hamming distance to it
  // The distance to the nearest row that describes another place: one farther than `same_place`
  // from the best row's place (rows may describe one place several times, seen differently).
  int runner_up = kFarDescriptor;
};

// For every row of `query` (CV_8U, 32 columns), its nearest row of `table` (the same), whose rows
// describe the points `places`.
void nearest_descriptors(const cv::Mat& query, const cv::Mat& table,
                         const std::vector<cv::Point2f>& places, float same_place,
                         std::vector<NearestDescriptor>& out);

}  // namespace snowy::ar
