#pragma once
// The operations of the formula language, in one place: each one's code, name and priority
// (the compiler's side) and its meaning at one point and between two points (the side of
// both evaluating machines). Internal to the formula library.

#include "formula/WholePowers.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace ornel::formula_internal {

// Every operation once: X(code, identifier, name, priority, kind). Codes 1..7 are infix
// (kind infix: two operands), 8..23 prefix functions (kind prefix: one). A higher priority
// binds tighter; the compiler adds the bracket level on top.
#define ORNEL_FORMULA_OPERATIONS(X)                                                                \
    X(1, Plus, "+", 1, infix)                                                                      \
    X(2, Minus, "-", 1, infix)                                                                     \
    X(3, Divide, "/", 2, infix)                                                                    \
    X(4, Times, "*", 2, infix)                                                                     \
    X(5, Power, "^", 4, infix)                                                                     \
    X(6, Pwr, "pwr", 4, infix)                                                                     \
    X(7, Rot, "rot", 4, infix)                                                                     \
    X(8, Abs, "abs", 5, prefix)                                                                    \
    X(9, Sin, "sin", 3, prefix)                                                                    \
    X(10, Cos, "cos", 3, prefix)                                                                   \
    X(11, Tan, "tan", 3, prefix)                                                                   \
    X(12, Ctn, "ctn", 3, prefix)                                                                   \
    X(13, Arcsin, "arcsin", 3, prefix)                                                             \
    X(14, Arccos, "arccos", 3, prefix)                                                             \
    X(15, Arctan, "arctan", 3, prefix)                                                             \
    X(16, Arcctn, "arcctn", 3, prefix)                                                             \
    X(17, Ln, "ln", 3, prefix)                                                                     \
    X(18, Lg, "lg", 3, prefix)                                                                     \
    X(19, Exp, "exp", 3, prefix)                                                                   \
    X(20, Sgn, "sgn", 5, prefix)                                                                   \
    X(21, Frc, "frc", 5, prefix)                                                                   \
    X(22, Int, "int", 5, prefix)                                                                   \
    X(23, Fct, "fct", 4, prefix)

enum TOperationCode : unsigned {
#define ORNEL_FORMULA_ENUM(code, id, name, priority, kind) kOp##id = code,
    ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_ENUM)
#undef ORNEL_FORMULA_ENUM
};
constexpr unsigned kLastOperationCode = kOpFct;
constexpr unsigned kLastInfixCode = kOpRot;

struct TOperation {
    const char* Name;
    std::uint8_t Priority;
    bool Infix;
};
// Indexed by code; entry 0 stands for an unrecognised word (priority 0).
inline constexpr TOperation kOperations[kLastOperationCode + 1] = {
    {"error", 0, false},
#define ORNEL_FORMULA_ENTRY(code, id, name, priority, kind)                                        \
    {name, priority, std::string_view(#kind) == "infix"},
    ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_ENTRY)
#undef ORNEL_FORMULA_ENTRY
};

// The machines tell an infix code by code <= kLastInfixCode.
constexpr bool InfixCodesComeFirst() {
    for (unsigned code = 1; code <= kLastOperationCode; ++code)
        if (kOperations[code].Infix != (code <= kLastInfixCode))
            return false;
    return true;
}
static_assert(InfixCodesComeFirst());

// Calls f(std::integral_constant<unsigned, Op>) for an operation code 1..23.
template <typename F> [[gnu::always_inline]] inline void Dispatch(unsigned op, F&& f) {
    switch (op) {
#define ORNEL_FORMULA_CASE(code, id, name, priority, kind)                                         \
    case code:                                                                                     \
        f(std::integral_constant<unsigned, code>{});                                               \
        break;
        ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_CASE)
#undef ORNEL_FORMULA_CASE
    default:
        break;
    }
}

// Precision. A single +, -, * or / of two doubles is rounded once, straight to the stored
// double: that is the exact result correctly rounded. Whole powers multiply in double-double
// arithmetic (about 106 bits) and round once at the end, so "x pwr 3" costs a few
// multiplications. Extended precision stays where it is cheap enough: roots
// (e^(ln|u| / v)), the factorial table, 1 - v^2 of the arc functions and the branch numbers
// of tan and ctn with pi to extended precision. The elementary functions sin, cos, tan, exp,
// ln, lg, arctan and pow come from the double library, whose results are within one unit
// of the last place (glibc rounds them correctly in nearly all cases); the extended
// versions cost five to ten times as much.
using Extended = long double;
constexpr Extended kPi = 3.141592653589793238462643383279502884L;
constexpr Extended kPi4 = kPi / 4;
constexpr double kTwo63 = 9223372036854775808.0; // 2^63: limit of a 64-bit integer
constexpr int kMaxFactorial = 170;               // 171! leaves the double range
constexpr double kMaxMultipliedPower = 64;       // larger whole exponents go through pow

// v! multiplied 1 * 2 * ... * v in extended precision, then stored as a double.
struct FactorialTable {
    double values[kMaxFactorial + 1];
    constexpr FactorialTable() : values() {
        Extended product = 1;
        values[0] = 1;
        for (int v = 1; v <= kMaxFactorial; ++v) {
            product *= v;
            values[v] = static_cast<double>(product);
        }
    }
};
inline constexpr FactorialTable kFactorials;

inline bool Finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}

// Trunc is a conversion to a 64-bit integer: out of that range it is an invalid operation.
// Inside the range the conversion is one instruction, unlike the library's trunc.
inline bool TruncInRange(double v) {
    return std::fabs(v) < kTwo63;
}
inline double Trunc(double v) {
    return static_cast<double>(static_cast<long long>(v));
}
inline bool IsWhole(double v) {
    return TruncInRange(v) && Trunc(v) == v;
}
inline bool IsOdd(double v) {
    return !IsWhole(v / 2);
}

inline bool IsMultipliedPower(double v) {
    return std::fabs(v) <= kMaxMultipliedPower && Trunc(v) == v;
}

// u^v for u >= 0. Whole exponents up to 64 are multiplied: pow of a whole exponent can be one
// unit off the correctly rounded product.
template <bool Fma> [[gnu::always_inline]] inline double Power(double u, double v) {
    if (u == 0)
        return 0.0;
    if (IsMultipliedPower(v))
        return WholePower<Fma>(u, v);
    return std::pow(u, v); // u > 0: e^(v * ln u), rounded once
}

// |u|^v for a whole v, sign kept for odd v.
template <bool Fma> [[gnu::always_inline]] inline double Pwr(double u, double v) {
    if (IsMultipliedPower(v))
        return WholePower<Fma>(u, v);
    if (u == 0)
        return 0;
    const double r = std::pow(std::fabs(u), v);
    return u < 0 && IsOdd(v) ? -r : r;
}

// "rot": v-th root of |u|, the sign of u kept for odd v. v != 0 is checked by the caller.
inline double Rot(double u, double v) {
    if (u == 0)
        return 0;
    const Extended r =
        std::exp(std::log(std::fabs(static_cast<Extended>(u))) * (1 / static_cast<Extended>(v)));
    return static_cast<double>(u < 0 && IsOdd(v) ? -r : r);
}

inline double Sine(double v) {
    return std::fabs(v) >= kTwo63 ? 0.0 : std::sin(v);
}
inline double Cosine(double v) {
    return std::fabs(v) >= kTwo63 ? 0.0 : std::cos(v);
}
inline Extended TangentBranch(double v) {
    return std::trunc((v + kPi4) / kPi * 2);
}
inline Extended CotangentBranch(double v) {
    return std::trunc(v / kPi * 2);
}

inline double Sign(double v) {
    return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

// Each operation in two parts shared by the paired and the block machine: the value at one
// point, clearing ok where that point alone has none (a domain test; the caller adds the
// finiteness test of the result), and the pair test between two points that are each
// defined (a divisor changing sign, a branch or a jump between them, differing whole
// exponents). Operands are always finite. Codes 1..7 are infix (u below v), 8..23 prefix.
template <unsigned Op, bool Fma>
[[gnu::always_inline]] inline double Infix(double u, double v, bool& ok) {
    if constexpr (Op == kOpPlus) {
        return u + v;
    } else if constexpr (Op == kOpMinus) {
        return u - v;
    } else if constexpr (Op == kOpDivide) {
        ok = v != 0;
        return u / (v != 0 ? v : 1.0);
    } else if constexpr (Op == kOpTimes) {
        return u * v;
    } else if constexpr (Op == kOpPower) {
        ok = u >= 0;
        return u >= 0 ? Power<Fma>(u, v) : 0.0;
    } else if constexpr (Op == kOpPwr) {
        ok = IsWhole(v);
        return ok ? Pwr<Fma>(u, v) : 0.0;
    } else {
        static_assert(Op == kOpRot);
        ok = IsWhole(v) && (v != 0 || u == 0); // v = 0 takes 1 / 0
        return ok ? Rot(u, v) : 0.0;
    }
}
template <unsigned Op> [[gnu::always_inline]] inline bool InfixPair(double v1, double v2) {
    if constexpr (Op == kOpDivide)
        return (v1 > 0) == (v2 > 0);
    else if constexpr (Op == kOpPwr || Op == kOpRot)
        return v1 == v2;
    else
        return true;
}

template <unsigned Op> [[gnu::always_inline]] inline double Prefix(double v, bool& ok) {
    if constexpr (Op == kOpAbs) {
        return std::fabs(v);
    } else if constexpr (Op == kOpSin) {
        return Sine(v);
    } else if constexpr (Op == kOpCos) {
        return Cosine(v);
    } else if constexpr (Op == kOpTan) {
        ok = TruncInRange(v);
        return std::tan(v);
    } else if constexpr (Op == kOpCtn) {
        const double t = std::tan(v);
        ok = TruncInRange(v) && t != 0; // 1 / 0
        return 1 / (t != 0 ? t : 1.0);
    } else if constexpr (Op == kOpArcsin || Op == kOpArccos) {
        ok = std::fabs(v) <= 1; // otherwise the square root of a negative number
        if (!ok)
            return 0.0;
        const Extended a = v;
        const double c = static_cast<double>(std::sqrt(1 - a * a));
        return Op == kOpArcsin ? std::atan2(v, c) : std::atan2(c, v);
    } else if constexpr (Op == kOpArctan) {
        return std::atan2(v, 1.0);
    } else if constexpr (Op == kOpArcctn) {
        return 1 - std::atan2(v, 1.0); // the constant is 1, not pi/2
    } else if constexpr (Op == kOpLn || Op == kOpLg) {
        ok = v > 0; // log of zero or of a negative number
        if (!ok)
            return 0.0;
        return Op == kOpLn ? std::log(v) : std::log10(v);
    } else if constexpr (Op == kOpExp) {
        return std::exp(v);
    } else if constexpr (Op == kOpSgn) {
        return Sign(v);
    } else if constexpr (Op == kOpFrc || Op == kOpInt) {
        ok = TruncInRange(v);
        if (!ok)
            return 0.0;
        return Op == kOpFrc ? v - Trunc(v) : Trunc(v);
    } else {
        static_assert(Op == kOpFct);
        ok = IsWhole(v) && v >= 0 && v <= kMaxFactorial;
        return ok ? kFactorials.values[static_cast<int>(v)] : 0.0;
    }
}
template <unsigned Op> [[gnu::always_inline]] inline bool PrefixPair(double v1, double v2) {
    if constexpr (Op == kOpTan)
        return TangentBranch(v1) == TangentBranch(v2);
    else if constexpr (Op == kOpCtn)
        return CotangentBranch(v1) == CotangentBranch(v2);
    else if constexpr (Op == kOpSgn)
        return Sign(v1) == Sign(v2);
    else if constexpr (Op == kOpFrc || Op == kOpInt)
        // "int" breaks at the same jumps as "frc": a curve through a step is not drawn as a
        // vertical stroke. At a single point (both values equal) this never fires. Beyond
        // the integer range the point itself fails; the test only has to stay defined.
        return (TruncInRange(v1) ? Trunc(v1) : v1) == (TruncInRange(v2) ? Trunc(v2) : v2);
    else if constexpr (Op == kOpFct)
        return v1 == v2;
    else
        return true;
}

} // namespace ornel::formula_internal
