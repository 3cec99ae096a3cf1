#pragma once
// Counting replacements of the global allocation functions, shared by every benchmark of the
// binary (a program replaces operator new once). malloc and free do the work underneath.

#include <cstddef>
#include <cstdint>

namespace bench {

// Calls of the global operator new (plain and array forms) since the program started.
uint64_t allocation_count();

// Called with the size of every allocation while set; nullptr for none. The hook must not
// allocate.
using AllocationHook = void (*)(std::size_t size);
void set_allocation_hook(AllocationHook hook);

}  // namespace bench
