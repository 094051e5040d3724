#pragma once
// Double-double arithmetic and whole powers rounded once: the exact power of a double by a
// whole exponent up to 64, within about 2^-100, then rounded to the nearest double. Internal
// to the formula library.

#include <cmath>
#include <limits>

namespace ornel::formula_internal {

// A double-double number hi + lo with hi = the double nearest to hi + lo.
struct DoubleDouble {
    double hi, lo;
};

// a * b exactly as p + e, by a fused multiply-add where the processor has one (Fma: the
// caller runs with that instruction enabled). Dekker's splitting gives the same exact pair,
// provided |a| and |b| stay below 2^995 (the callers keep them far smaller). The library is
// built without floating-point contraction, so both routes round alike everywhere else.
template <bool Fma>
[[gnu::always_inline]] inline void TwoProduct(double a, double b, double& p, double& e) {
    p = a * b;
    if constexpr (Fma) {
        e = __builtin_fma(a, b, -p);
    } else {
        constexpr double kSplit = 134217729.0; // 2^27 + 1
        const double ca = kSplit * a, cb = kSplit * b;
        const double ah = ca - (ca - a), al = a - ah;
        const double bh = cb - (cb - b), bl = b - bh;
        e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    }
}
inline DoubleDouble Normalise(double hi, double lo) {
    const double s = hi + lo;
    return {s, lo - (s - hi)};
}
// The product of two double-double numbers to first order, left unnormalised: hi is the
// rounded product of the leading parts, lo gathers the rounding error and the cross terms.
// A chain of these keeps hi on the short path of plain multiplications.
template <bool Fma>
[[gnu::always_inline]] inline DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
    double p, e;
    TwoProduct<Fma>(a.hi, b.hi, p, e);
    return {p, e + (a.hi * b.lo + a.lo * b.hi)};
}
template <bool Fma> [[gnu::always_inline]] inline DoubleDouble Reciprocal(DoubleDouble a) {
    const double q = 1 / a.hi;
    double p, e;
    TwoProduct<Fma>(q, a.hi, p, e);
    const double residual = ((1 - p) - e) - q * a.lo; // 1 - p is exact: p is close to 1
    return Normalise(q, residual * q);
}

// b^k for 1 <= k <= 64 by repeated squaring in double-double arithmetic, normalised: about
// 100 correct bits, as long as every partial power stays inside the normal range.
template <bool Fma>
[[gnu::always_inline]] inline DoubleDouble MultipliedPower(double b, unsigned k) {
    DoubleDouble base{b, 0};
    for (; (k & 1u) == 0; k >>= 1)
        base = Multiply<Fma>(base, base);
    DoubleDouble power = base;
    for (k >>= 1; k != 0; k >>= 1) {
        base = Multiply<Fma>(base, base);
        if (k & 1u)
            power = Multiply<Fma>(power, base);
    }
    return Normalise(power.hi, power.lo);
}

// Bases whose partial powers up to the 64th and their reciprocals lie within
// 2^-896 .. 2^896: no scaling needed.
inline bool Unscaled(double b) {
    return b >= 0x1p-14 && b <= 0x1p14;
}

// b^3 for an unscaled b, normalised. Rounding to nearest is symmetric, so a negative b gives
// exactly the negated cube of -b.
template <bool Fma> [[gnu::always_inline]] inline DoubleDouble Cube(double b) {
    double square, squareError, cube, cubeError;
    TwoProduct<Fma>(b, b, square, squareError);
    TwoProduct<Fma>(b, square, cube, cubeError);
    return Normalise(cube, cubeError + b * squareError);
}

// b[j]^k, or its reciprocal, for unscaled bases and 2 <= k <= 64, rounded once: the lanes
// run in lockstep, each through exactly the operations it gets alone, so that the loops over
// the lanes can be vectorised. A cube, the most frequent power after the square, is unrolled.
template <bool Fma, int MaxLanes>
[[gnu::always_inline]] inline void UnscaledPowers(const double* __restrict b, double* __restrict r,
                                                  int lanes, unsigned k, bool reciprocal) {
    if (k == 3) {
        for (int j = 0; j < lanes; ++j) {
            const DoubleDouble p = Cube<Fma>(b[j]);
            r[j] = reciprocal ? Reciprocal<Fma>(p).hi : p.hi;
        }
        return;
    }
    DoubleDouble base[MaxLanes], power[MaxLanes];
    for (int j = 0; j < lanes; ++j)
        base[j] = {b[j], 0};
    for (; (k & 1u) == 0; k >>= 1)
        for (int j = 0; j < lanes; ++j)
            base[j] = Multiply<Fma>(base[j], base[j]);
    for (int j = 0; j < lanes; ++j)
        power[j] = base[j];
    for (k >>= 1; k != 0; k >>= 1) {
        for (int j = 0; j < lanes; ++j)
            base[j] = Multiply<Fma>(base[j], base[j]);
        if (k & 1u)
            for (int j = 0; j < lanes; ++j)
                power[j] = Multiply<Fma>(power[j], base[j]);
    }
    for (int j = 0; j < lanes; ++j) {
        const DoubleDouble p = Normalise(power[j].hi, power[j].lo);
        r[j] = reciprocal ? Reciprocal<Fma>(p).hi : p.hi;
    }
}

// (hi + lo) * 2^e rounded once to a double, hi > 0. A normal result is hi scaled exactly.
// A subnormal result is rounded by the scaling; hi alone may sit exactly halfway between two
// subnormals while lo tells which side the exact value lies on, so such a tie is redone.
inline double ScaleOnce(double hi, double lo, int e) {
    const int top = std::ilogb(hi) + e;
    if (top >= -1022)
        return std::ldexp(hi, e); // exact, or an overflow to infinity
    if (top <= -1076)
        return 0.0; // below half the smallest subnormal
    const double s = std::ldexp(hi, e);
    const double d = hi - std::ldexp(s, -e); // exact: both are multiples of hi's unit
    if (lo != 0 && std::fabs(d) == std::ldexp(1.0, -1075 - e) && (lo > 0) == (d > 0))
        return s + std::copysign(std::numeric_limits<double>::denorm_min(), d);
    return s;
}

// u^n for a whole n with |n| <= 64: the exact power rounded once (up to the double-double
// error of about 2^-100), odd powers keeping the sign of u; 0 raised to anything is 0. An
// overflow gives infinity, which the caller rejects.
template <bool Fma> [[gnu::always_inline]] inline double WholePower(double u, double n) {
    if (n == 2)
        return u * u; // already correctly rounded
    const unsigned k = static_cast<unsigned>(std::fabs(n));
    const double b = std::fabs(u);
    double r;
    if (k >= 2 && Unscaled(b)) {
        UnscaledPowers<Fma, 1>(&b, &r, 1, k, n < 0);
    } else if (n == 1) {
        return u;
    } else if (u == 0) {
        return 0.0;
    } else if (k < 2) {
        return n == -1 ? 1 / u : 1.0;
    } else {
        // The mantissa's powers lie in (2^-64, 1]; the binary exponent goes apart.
        int e;
        const double m = std::frexp(b, &e);
        DoubleDouble p = MultipliedPower<Fma>(m, k);
        int exponent = e * static_cast<int>(k);
        if (n < 0) {
            p = Reciprocal<Fma>(p);
            exponent = -exponent;
        }
        r = ScaleOnce(p.hi, p.lo, exponent);
    }
    return (k & 1u) && u < 0 ? -r : r;
}

} // namespace ornel::formula_internal
