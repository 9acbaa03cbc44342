// Counts the allocations this test program makes with new while one of these lives. The test
// program's operator new is replaced for it (allocation_count.cpp); nothing else changes.
#pragma once
#include <cstddef>

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t sinceStart() const;

private:
    std::size_t start_;
};
