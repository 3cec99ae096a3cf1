#pragma once
// Which twin of the AR layer's pixel loops to take. The vector twins are built for every
// instruction set (see vector_kernels.h) and give the same bytes as the baseline ones, so a caller
// asks for the baseline only to compare them.

namespace snowy::ar {

enum class InstructionSet { best, baseline };

}  // namespace snowy::ar
