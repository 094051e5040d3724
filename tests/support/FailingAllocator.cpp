/*
 * Global new and new[] count down through Allocate, throw std::bad_alloc at the armed allocation
 * and mark it failed; every delete frees with free, matching the malloc behind each block.
 */
#include "tests/support/FailingAllocator.h"

#include <cstdlib>

namespace {

long gCountdown = -1;
bool gFailed = false;

void* Allocate(std::size_t size) {
    // After reaching zero the countdown drops to -1, so each arming fails only one allocation.
    if (gCountdown >= 0 && gCountdown-- == 0) {
        gFailed = true;
        throw std::bad_alloc();
    }
    // A zero-byte request asks for one byte, since malloc(0) may return null.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace ornel::test {

void FailAllocationAfter(long n) {
    gCountdown = n;
    gFailed = false;
}

bool AllocationFailed() {
    return gFailed;
}

} // namespace ornel::test

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
