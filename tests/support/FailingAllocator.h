#pragma once
// Replaces the global operator new of a test program with one that can be told to fail at
// the n-th allocation from now, so that a test can run an operation failing at each of its
// allocations in turn. Link FailingAllocator.cpp into the test program that uses it.

#include <cstddef>
#include <new>

namespace ornel::test {

// From the next allocation on, allocation number n (0 = the very next) throws
// std::bad_alloc; a negative n never fails.
void FailAllocationAfter(long n);
// True once the armed allocation has failed.
bool AllocationFailed();

// For n = 0, 1, ...: runs setup, then op with its allocation n failing, until op completes
// without reaching its failing allocation; after each failure check() runs with the
// allocator disarmed. Returns the number of failures tried.
template <typename Setup, typename Op, typename Check>
int FailEachAllocation(Setup setup, Op op, Check check) {
    for (long n = 0;; ++n) {
        setup();
        bool threw = false;
        FailAllocationAfter(n);
        try {
            op();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        FailAllocationAfter(-1);
        if (!threw)
            return static_cast<int>(n);
        check();
    }
}

} // namespace ornel::test
