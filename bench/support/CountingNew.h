#pragma once
// The allocations made through operator new since the program started; a benchmark linked
// with CountingNew.cpp counts them.

namespace ornel::bench {

long long Allocations();

} // namespace ornel::bench
