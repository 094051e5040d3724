#pragma once
// What the paired machine (two points) and the block machine (a row of lanes) share: the
// stack size, the lane flags, and the powers of several points to one literal exponent.
// Internal to the formula library.

#include "formula/CpuFeatures.h"
#include "formula/Formula.h"
#include "formula/Operations.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace ornel::formula_internal {

// Values on a machine's stack; a well-formed code of 250 tokens needs at most 125.
constexpr int kStackSize = 150;

// Both machines are built twice: with the fused multiply-add where the processor has it, and
// without. Both give the same results; the choice is made per call.

// WholePower out of line, for the bases PowerLanes leaves aside (zero, tiny, huge): rare,
// and long enough to crowd the registers of the short paths.
ORNEL_TARGET_FMA [[gnu::noinline]] double WholePowerWithFma(double u, double n);
[[gnu::noinline]] double WholePowerWithoutFma(double u, double n);

// The paired machine (two points) and the block machine (a row of lanes) raise their points
// to one literal exponent in lockstep, through exactly the operations of Power and Pwr.
constexpr double kMaxDouble = std::numeric_limits<double>::max();
// A lane flag as wide as a double, so that flag and value loops vectorise alike.
using Lane = std::int64_t;

// Lane j takes r where fine and r is finite, and 0 (its flag cleared) otherwise. Written
// with a plain compare and masks, not short-circuits, so that the loops stay branch-free.
[[gnu::always_inline]] inline void Store(double& lane, Lane& flag, double r, bool fine) {
    const Lane good = static_cast<Lane>(fine) & static_cast<Lane>(std::fabs(r) <= kMaxDouble);
    flag &= good;
    lane = good ? r : 0.0;
}

// The exponents PowerLanes takes: whole, 2 <= |n| <= 64 (the cube, most often, at once).
inline bool IsLanePower(double n) {
    return n == 3 || (IsMultipliedPower(n) && std::fabs(n) >= 2);
}

// u[j] ^ n or u[j] pwr n (Op) for finite u[j] and IsLanePower(n), stored as Store
// does. The square, by far the most frequent power, is u * u (0 for u = 0) without
// branches; other exponents take the powers of the unscaled bases in lockstep, the others
// (zero, tiny, huge) as WholePower takes them alone.
template <unsigned Op, bool Fma, int MaxLanes>
[[gnu::always_inline]] inline void PowerLanes(double* __restrict u, double n, Lane* __restrict ok,
                                              int lanes) {
    static_assert(Op == kOpPower || Op == kOpPwr);
    if (n == 2) {
        for (int j = 0; j < lanes; ++j)
            Store(u[j], ok[j], u[j] * u[j], Op == kOpPwr || u[j] >= 0);
        return;
    }
    const unsigned k = static_cast<unsigned>(std::fabs(n));
    double b[MaxLanes], r[MaxLanes];
    for (int j = 0; j < lanes; ++j)
        b[j] = std::fabs(u[j]);
    UnscaledPowers<Fma, MaxLanes>(b, r, lanes, k, n < 0);
    for (int j = 0; j < lanes; ++j) {
        const bool fine = Op == kOpPwr || u[j] >= 0;
        double value = (k & 1u) && u[j] < 0 ? -r[j] : r[j];
        if (!Unscaled(b[j]))
            value = fine ? (Fma ? WholePowerWithFma : WholePowerWithoutFma)(u[j], n) : 0.0;
        Store(u[j], ok[j], value, fine);
    }
}

// The operator code, ^ or pwr, when tokens i + 1 and i + 2 of the code are a literal
// exponent that PowerLanes takes and that operator; 0 otherwise.
inline unsigned LiteralPowerAfter(const TFormulaCode& code, int count, int i) {
    if (i + 2 >= count)
        return 0;
    const unsigned op = code.Tokens[i + 2].Code;
    const TFormulaToken& exponent = code.Tokens[i + 1];
    return (op == kOpPower || op == kOpPwr) && exponent.Code == 0 && IsLanePower(exponent.Value)
               ? op
               : 0;
}

// The pair (a, b) raised to such an exponent n by operator op: what pushing the operand (a
// value that is not a number fails), pushing n and running op give, the pair test included
// (one exponent at both points never fires it).
template <bool Fma>
[[gnu::always_inline]] inline bool PairPower(unsigned op, double& a, double& b, double n) {
    // The cube of two unscaled bases, which the ^ operator takes when both are positive,
    // straight from the signed bases.
    if (n == 3 && Unscaled(std::fabs(a)) && Unscaled(std::fabs(b)) &&
        (op == kOpPwr || (a > 0 && b > 0))) {
        a = Cube<Fma>(a).hi;
        b = Cube<Fma>(b).hi;
        return true;
    }
    if (!Finite(a, b))
        return false;
    Lane ok1 = 1, ok2 = 1;
    if (op == kOpPower) {
        PowerLanes<kOpPower, Fma, 1>(&a, n, &ok1, 1);
        PowerLanes<kOpPower, Fma, 1>(&b, n, &ok2, 1);
    } else {
        PowerLanes<kOpPwr, Fma, 1>(&a, n, &ok1, 1);
        PowerLanes<kOpPwr, Fma, 1>(&b, n, &ok2, 1);
    }
    return (ok1 & ok2) != 0;
}

} // namespace ornel::formula_internal
