/*
 * Both operator new forms share one function that counts the request, tells the hook and calls
 * malloc, so the delete forms only need free.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_count{0};
std::atomic<bench::AllocationHook> g_hook{nullptr};

void* allocate(std::size_t size) {
  g_count.fetch_add(1, std::memory_order_relaxed);
  // Loaded once, so clearing the hook concurrently cannot cause a null call; an allocating hook
  // would recurse here.
  if (bench::AllocationHook hook = g_hook.load(std::memory_order_relaxed)) hook(size);
  // malloc(0) may return null, which would throw below, so size 0 requests 1 byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace bench {
uint64_t allocation_count() { return g_count.load(std::memory_order_relaxed); }
void set_allocation_hook(AllocationHook hook) { g_hook.store(hook, std::memory_order_relaxed); }
}  // namespace bench

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
