#include "tests/hosts/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<int> counters{0};

}  // namespace

AllocationCount::AllocationCount() : start_(allocations.load()) { ++counters; }

AllocationCount::~AllocationCount() { --counters; }

std::size_t AllocationCount::sinceStart() const { return allocations.load() - start_; }

void* operator new(std::size_t size)
{
    if (counters.load(std::memory_order_relaxed) > 0) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
