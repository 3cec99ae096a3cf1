#pragma once
// Which vector instructions the AR layer's pixel loops may use. The build targets the baseline
// x86-64 instruction set (SSE2); loops with an AVX2 twin check the processor at run time. Both
// twins give the same bytes, so a caller asks for the baseline only to compare them.

#if defined(__x86_64__) && defined(__GNUC__)
#define SNOWY_AR_AVX2 1
#endif

#include "platform/core/vector_kernels.h"

namespace snowy::ar {

enum class InstructionSet { best, baseline };

// Whether the processor runs AVX2 code (false where the build has no AVX2 twins).
inline bool has_avx2() {
#if SNOWY_AR_AVX2
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && vector_kernels_allowed();
  }();
  return yes;
#else
  return false;
#endif
}

}  // namespace snowy::ar
