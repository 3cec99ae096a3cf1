/*
 * Finds, for each 32-byte binary descriptor of a query, the nearest table row by Hamming distance
 * and the distance of a runner-up lying elsewhere in the image. nearest_rows scans the whole table
 * and keeps a short sorted list; nearest_descriptors then walks that list, using the rows' places
 * to pass over near-duplicates of the best.
 */
#include "platform/ar/descriptor_matching.h"

#include <cstdint>
#include <cstring>

namespace snowy::ar {
namespace {

constexpr int kKeep = 4;

// x86-64 gets a twin for the popcount instruction, chosen when the processor has it; other
// targets (wasm has its own popcount) compile the one loop.
#if defined(__x86_64__)
#define SNOWY_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define SNOWY_POPCOUNT_CLONES
#endif

// The kKeep nearest rows of one query.
SNOWY_POPCOUNT_CLONES void nearest_rows(const uint8_t* query, const uint8_t* table, int rows,
                                        int* best, int* distances) {
  uint64_t q[4];
  std::memcpy(q, query, 32);
  for (int k = 0; k < kKeep; ++k) best[k] = -1, distances[k] = kFarDescriptor;
  for (int r = 0; r < rows; ++r) {
    uint64_t t[4];
    std::memcpy(t, table + size_t(r) * 32, 32);
    const int d = __builtin_popcountll(q[0] ^ t[0]) + __builtin_popcountll(q[1] ^ t[1]) +
                  __builtin_popcountll(q[2] ^ t[2]) + __builtin_popcountll(q[3] ^ t[3]);
    // Ties keep the earlier row. With 10, 20, 30, 40 kept, a distance of 25 shifts 30 along, drops
    // 40 and leaves 10, 20, 25, 30.
    if (d >= distances[kKeep - 1]) continue;
    int k = kKeep - 1;
    for (; k > 0 && distances[k - 1] > d; --k)
      best[k] = best[k - 1], distances[k] = distances[k - 1];
    best[k] = r, distances[k] = d;
  }
}

}  // namespace

void nearest_descriptors(const cv::Mat& query, const cv::Mat& table,
                         const std::vector<cv::Point2f>& places, float same_place,
                         std::vector<NearestDescriptor>& out) {
  out.assign(static_cast<size_t>(query.rows), {});
  // On unusable input the output still has one default entry per query row.
  if (table.empty() || query.cols != 32 || table.cols != 32 || query.type() != CV_8U ||
      table.type() != CV_8U || static_cast<int>(places.size()) != table.rows)
    return;
  const float same2 = same_place * same_place;
  for (int i = 0; i < query.rows; ++i) {
    int best[kKeep], distance[kKeep];
    nearest_rows(query.ptr<uint8_t>(i), table.ptr<uint8_t>(0), table.rows, best, distance);
    NearestDescriptor& n = out[static_cast<size_t>(i)];
    if (best[0] < 0) continue;
    n.best = best[0];
    n.distance = distance[0];
    const cv::Point2f place = places[static_cast<size_t>(best[0])];
    for (int k = 1; k < kKeep && best[k] >= 0; ++k) {
      const cv::Point2f d = places[static_cast<size_t>(best[k])] - place;
      // Squared lengths are compared, which spares a root. If all kept rows lie within same_place
      // of the best, runner_up keeps its default.
      if (d.dot(d) > same2) {
        n.runner_up = distance[k];
        break;
      }
    }
  }
}

}  // namespace snowy::ar
