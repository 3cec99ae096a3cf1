/*
 * Caches the SNOWY_SCALAR check in a function static, so later environment changes go unseen.
 */
#include "platform/core/vector_kernels.h"

#include <cstdlib>
#include <cstring>

namespace snowy {

bool vector_kernels_allowed() {
  static const bool allowed = [] {
    const char* v = std::getenv("SNOWY_SCALAR");
    return !v || !*v || std::strcmp(v, "0") == 0;
  }();
  return allowed;
}

}  // namespace snowy
