#pragma once
// The processor features the core builds code twice for: a routine compiled with
// ORNEL_TARGET_FMA or ORNEL_TARGET_AVX may run only where HasFma() or HasAvx() holds, and has a
// twin without the attribute that gives the same results everywhere else. The tests read a
// flag the start-up code has already filled in: cheap enough to make the choice per call.

namespace ornel {

#if defined(__x86_64__) || defined(__i386__)
#define ORNEL_TARGET_FMA [[gnu::target("fma")]]
#define ORNEL_TARGET_AVX [[gnu::target("avx")]]
inline bool HasFma() {
    return __builtin_cpu_supports("fma");
}
inline bool HasAvx() {
    return __builtin_cpu_supports("avx");
}
#else
#define ORNEL_TARGET_FMA
#define ORNEL_TARGET_AVX
inline bool HasFma() {
    return false;
}
inline bool HasAvx() {
    return false;
}
#endif

} // namespace ornel
