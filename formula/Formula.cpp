#include "formula/Formula.h"

#include "formula/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

namespace ornel {

const char* const kFormulaNames[24] = {"error", "+",      "-",      "/",      "*",      "^",
                                       "pwr",   "rot",    "abs",    "sin",    "cos",    "tan",
                                       "ctn",   "arcsin", "arccos", "arctan", "arcctn", "ln",
                                       "lg",    "exp",    "sgn",    "frc",    "int",    "fct"};

const std::uint8_t kFormulaPriorities[24] = {0, 1, 1, 2, 2, 4, 4, 4, 5, 3, 3, 3,
                                             3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 4};

namespace {

// ---------------------------------------------------------------------------------------
// Compiler
// ---------------------------------------------------------------------------------------

constexpr std::uint8_t kCodePlus = 1, kCodeMinus = 2, kCodeDivide = 3, kCodeTimes = 4,
                       kCodePower = 5;
constexpr int kMaxWaitingOperators = 250;
constexpr int kBracketStep = 10;
constexpr int kMaxBracketLevel = 250; // 25 levels; 250 + the highest priority 5 fits a byte

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class Compiler {
public:
    Compiler(TFormulaCode& code, std::string_view text) : code_(code), text_(text) {}

    void Run() {
        for (;;) {
            const Token token = Scan();
            switch (token.kind) {
            case Kind::End:
                while (depth_ > 0)
                    if (!Emit(stackCodes_[--depth_], 0))
                        return Abandon();
                return;
            case Kind::Open:
                // Deeper nesting would wrap the 8-bit priorities; such a text compiles to
                // the empty code, whose evaluation fails.
                if (level_ + kBracketStep > kMaxBracketLevel)
                    return Abandon();
                level_ += kBracketStep;
                operandExpected_ = true;
                break;
            case Kind::Close:
                if (level_ < kBracketStep) {
                    // The whole formula becomes token 1 as a number: the first literal if
                    // the code began with one, otherwise 0.
                    const double first = code_.Tokens[0].Value;
                    Clear();
                    code_.Count = 1;
                    code_.Tokens[0].Value = first;
                    return;
                }
                level_ -= kBracketStep;
                operandExpected_ = false;
                break;
            case Kind::Operator: {
                const int priority = kFormulaPriorities[token.code] + level_;
                while (depth_ > 0 && stackPriorities_[depth_ - 1] >= priority)
                    if (!Emit(stackCodes_[--depth_], 0))
                        return Abandon();
                // More waiting operators than the stack holds: the empty code.
                if (depth_ == kMaxWaitingOperators)
                    return Abandon();
                stackCodes_[depth_] = token.code;
                stackPriorities_[depth_] = static_cast<std::uint8_t>(priority);
                ++depth_;
                operandExpected_ = true;
                break;
            }
            case Kind::Variable:
                if (!Emit(token.code, 0))
                    return Abandon();
                operandExpected_ = false;
                break;
            case Kind::Number:
                if (!Emit(0, token.value))
                    return Abandon();
                operandExpected_ = false;
                break;
            }
        }
    }

    void Clear() {
        code_.Count = 0;
        for (TFormulaToken& token : code_.Tokens)
            token = TFormulaToken{0, 0.0};
    }

private:
    enum class Kind { End, Open, Close, Operator, Variable, Number };
    struct Token {
        Kind kind;
        std::uint8_t code = 0;
        double value = 0;
    };

    // A code longer than the record, too many waiting operators or too deep a nesting:
    // the formula compiles to the empty code (Count 0), which every evaluation rejects.
    void Abandon() { Clear(); }

    bool Emit(std::uint8_t tokenCode, double value) {
        if (code_.Count >= kMaxFormulaTokens)
            return false;
        code_.Tokens[code_.Count] = TFormulaToken{tokenCode, value};
        ++code_.Count;
        return true;
    }

    bool IsNumberChar(char c) const {
        return IsDigit(c) || c == '.' || c == ',' || c == 'E' || (c == '-' && operandExpected_);
    }
    bool IsOperatorChar(char c) const {
        switch (c) {
        case '(':
        case ')':
        case '[':
        case ']':
        case '+':
        case '*':
        case '/':
        case '^':
            return true;
        case '-':
            return !operandExpected_;
        default:
            return false;
        }
    }

    Token Scan() {
        // The text ends in an implicit blank: running past the last character is the end.
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
        if (pos_ >= text_.size())
            return Token{Kind::End};

        const char c = text_[pos_];
        if (IsNumberChar(c))
            return ScanLiteral();
        if (IsOperatorChar(c)) {
            ++pos_;
            switch (c) {
            case '(':
            case '[':
                return Token{Kind::Open};
            case ')':
            case ']':
                return Token{Kind::Close};
            case '+':
                return Token{Kind::Operator, kCodePlus};
            case '-':
                return Token{Kind::Operator, kCodeMinus};
            case '/':
                return Token{Kind::Operator, kCodeDivide};
            case '*':
                return Token{Kind::Operator, kCodeTimes};
            default:
                return Token{Kind::Operator, kCodePower};
            }
        }

        // A word. '%' has no meaning of its own: "%5" is the unrecognised word "%" (code 0,
        // a number 0 that first pops the waiting operators) followed by the literal 5, so no
        // formula can reach a variable slot that nothing fills.
        const std::size_t start = pos_++;
        while (pos_ < text_.size() && text_[pos_] != ' ' && !IsNumberChar(text_[pos_]) &&
               !IsOperatorChar(text_[pos_]))
            ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        if (word.size() == 1) {
            switch (word[0]) {
            case 'x':
            case 'X':
                return Token{Kind::Variable, kVarX};
            case 'y':
            case 'Y':
                return Token{Kind::Variable, kVarY};
            case 'z':
            case 'Z':
                return Token{Kind::Variable, kVarZ};
            case 't':
            case 'T':
                return Token{Kind::Variable, kVarT};
            case 'n':
            case 'N':
                return Token{Kind::Variable, kVarN};
            default:
                break;
            }
        }
        for (std::uint8_t name = 1; name < 24; ++name)
            if (word == kFormulaNames[name])
                return Token{Kind::Operator, name};
        return Token{Kind::Operator, 0};
    }

    Token ScanLiteral() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsNumberChar(text_[pos_])) {
            operandExpected_ = text_[pos_] == 'E';
            ++pos_;
        }
        const std::string_view literal = text_.substr(start, pos_ - start);
        if (const auto value = ConvertLiteral(literal))
            return Token{Kind::Number, 0, *value};

        // A failed literal. The next scan starts again at its last character. A lone "-"
        // (as in "-x", "exp(-x)", "-(x+1)") is then read as the infix minus, so it compiles
        // to 0 for the usual negation. Any other failed literal ("0,5" under a '.'
        // separator, "1.2.3", "1E999", a lone "E") is a mistake in the formula: it compiles
        // to NaN, which makes every evaluation of the code fail instead of yielding a number
        // the user never typed. A one-character literal other than "-" would be read again
        // the same way, so the scan moves past it; each step thus advances or turns the
        // "-" into an operator, and compilation always ends.
        pos_ = start + literal.size() - 1;
        if (literal == "-")
            return Token{Kind::Number, 0, 0.0};
        if (literal.size() == 1)
            ++pos_;
        return Token{Kind::Number, 0, std::numeric_limits<double>::quiet_NaN()};
    }

    // The literal form: optional leading "-", digits with at most one separator (the
    // separator alone is 0), then optionally "E", an optional "-" and digits (an "E" with no
    // digits is the exponent 0; so is "E-" with no digits).
    static std::optional<double> ConvertLiteral(std::string_view literal) {
        const char separator = DecimalSeparator();
        std::string_view rest = literal;
        const bool negative = !rest.empty() && rest.front() == '-';
        if (negative)
            rest.remove_prefix(1);
        const std::size_t e = rest.find('E');
        const std::string_view mantissa = rest.substr(0, e);
        std::string_view exponent =
            e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);

        if (mantissa.empty())
            return std::nullopt;
        bool digit = false, seenSeparator = false;
        for (const char c : mantissa) {
            if (IsDigit(c))
                digit = true;
            else if (c == separator && !seenSeparator)
                seenSeparator = true;
            else
                return std::nullopt;
        }
        if (!exponent.empty() && exponent.front() == '-')
            exponent.remove_prefix(1);
        for (const char c : exponent)
            if (!IsDigit(c))
                return std::nullopt;
        if (!digit)
            return negative ? -0.0 : 0.0;

        std::string normal(literal.substr(0, (negative ? 1 : 0) + mantissa.size()));
        if (!exponent.empty()) {
            normal += 'E';
            normal.append(rest.substr(e + 1));
        }
        return ParseNumber(normal);
    }

    TFormulaCode& code_;
    std::string_view text_;
    std::size_t pos_ = 0;
    bool operandExpected_ = true;
    int level_ = 0;
    int depth_ = 0;
    std::uint8_t stackCodes_[kMaxWaitingOperators] = {};
    std::uint8_t stackPriorities_[kMaxWaitingOperators] = {};
};

// ---------------------------------------------------------------------------------------
// Evaluator: per-point arithmetic
// ---------------------------------------------------------------------------------------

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
constexpr int kStackSize = 150;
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
constexpr FactorialTable kFactorials;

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
    if constexpr (Op == 1) {
        return u + v;
    } else if constexpr (Op == 2) {
        return u - v;
    } else if constexpr (Op == 3) {
        ok = v != 0;
        return u / (v != 0 ? v : 1.0);
    } else if constexpr (Op == 4) {
        return u * v;
    } else if constexpr (Op == 5) {
        ok = u >= 0;
        return u >= 0 ? Power<Fma>(u, v) : 0.0;
    } else if constexpr (Op == 6) {
        ok = IsWhole(v);
        return ok ? Pwr<Fma>(u, v) : 0.0;
    } else {
        static_assert(Op == 7);
        ok = IsWhole(v) && (v != 0 || u == 0); // v = 0 takes 1 / 0
        return ok ? Rot(u, v) : 0.0;
    }
}
template <unsigned Op> [[gnu::always_inline]] inline bool InfixPair(double v1, double v2) {
    if constexpr (Op == 3)
        return (v1 > 0) == (v2 > 0);
    else if constexpr (Op == 6 || Op == 7)
        return v1 == v2;
    else
        return true;
}

template <unsigned Op> [[gnu::always_inline]] inline double Prefix(double v, bool& ok) {
    if constexpr (Op == 8) {
        return std::fabs(v);
    } else if constexpr (Op == 9) {
        return Sine(v);
    } else if constexpr (Op == 10) {
        return Cosine(v);
    } else if constexpr (Op == 11) {
        ok = TruncInRange(v);
        return std::tan(v);
    } else if constexpr (Op == 12) {
        const double t = std::tan(v);
        ok = TruncInRange(v) && t != 0; // 1 / 0
        return 1 / (t != 0 ? t : 1.0);
    } else if constexpr (Op == 13 || Op == 14) {
        ok = std::fabs(v) <= 1; // otherwise the square root of a negative number
        if (!ok)
            return 0.0;
        const Extended a = v;
        const double c = static_cast<double>(std::sqrt(1 - a * a));
        return Op == 13 ? std::atan2(v, c) : std::atan2(c, v);
    } else if constexpr (Op == 15) {
        return std::atan2(v, 1.0);
    } else if constexpr (Op == 16) {
        return 1 - std::atan2(v, 1.0); // the constant is 1, not pi/2
    } else if constexpr (Op == 17 || Op == 18) {
        ok = v > 0; // log of zero or of a negative number
        if (!ok)
            return 0.0;
        return Op == 17 ? std::log(v) : std::log10(v);
    } else if constexpr (Op == 19) {
        return std::exp(v);
    } else if constexpr (Op == 20) {
        return Sign(v);
    } else if constexpr (Op == 21 || Op == 22) {
        ok = TruncInRange(v);
        if (!ok)
            return 0.0;
        return Op == 21 ? v - Trunc(v) : Trunc(v);
    } else {
        static_assert(Op == 23);
        ok = IsWhole(v) && v >= 0 && v <= kMaxFactorial;
        return ok ? kFactorials.values[static_cast<int>(v)] : 0.0;
    }
}
template <unsigned Op> [[gnu::always_inline]] inline bool PrefixPair(double v1, double v2) {
    if constexpr (Op == 11)
        return TangentBranch(v1) == TangentBranch(v2);
    else if constexpr (Op == 12)
        return CotangentBranch(v1) == CotangentBranch(v2);
    else if constexpr (Op == 20)
        return Sign(v1) == Sign(v2);
    else if constexpr (Op == 21 || Op == 22)
        // "int" breaks at the same jumps as "frc": a curve through a step is not drawn as a
        // vertical stroke. At a single point (both values equal) this never fires. Beyond
        // the integer range the point itself fails; the test only has to stay defined.
        return (TruncInRange(v1) ? Trunc(v1) : v1) == (TruncInRange(v2) ? Trunc(v2) : v2);
    else if constexpr (Op == 23)
        return v1 == v2;
    else
        return true;
}

// Calls f(std::integral_constant<unsigned, Op>) for an operation code 1..23.
template <typename F> [[gnu::always_inline]] inline void Dispatch(unsigned op, F&& f) {
    switch (op) {
#define ORNEL_FORMULA_OP(n)                                                                        \
    case n:                                                                                        \
        f(std::integral_constant<unsigned, n>{});                                                  \
        break;
        ORNEL_FORMULA_OP(1)
        ORNEL_FORMULA_OP(2)
        ORNEL_FORMULA_OP(3)
        ORNEL_FORMULA_OP(4)
        ORNEL_FORMULA_OP(5)
        ORNEL_FORMULA_OP(6)
        ORNEL_FORMULA_OP(7)
        ORNEL_FORMULA_OP(8)
        ORNEL_FORMULA_OP(9)
        ORNEL_FORMULA_OP(10)
        ORNEL_FORMULA_OP(11)
        ORNEL_FORMULA_OP(12)
        ORNEL_FORMULA_OP(13)
        ORNEL_FORMULA_OP(14)
        ORNEL_FORMULA_OP(15)
        ORNEL_FORMULA_OP(16)
        ORNEL_FORMULA_OP(17)
        ORNEL_FORMULA_OP(18)
        ORNEL_FORMULA_OP(19)
        ORNEL_FORMULA_OP(20)
        ORNEL_FORMULA_OP(21)
        ORNEL_FORMULA_OP(22)
        ORNEL_FORMULA_OP(23)
#undef ORNEL_FORMULA_OP
    default:
        break;
    }
}

// The machines built twice: with the fused multiply-add where the processor has it, and
// without. Both give the same results; the choice is made per call.
#if defined(__x86_64__) || defined(__i386__)
#define ORNEL_TARGET_FMA [[gnu::target("fma")]]
bool HasFma() {
    return __builtin_cpu_supports("fma");
}
#else
#define ORNEL_TARGET_FMA
bool HasFma() {
    return false;
}
#endif
// WholePower out of line, for the bases PowerLanes leaves aside (zero, tiny, huge): rare,
// and long enough to crowd the registers of the short paths.
ORNEL_TARGET_FMA [[gnu::noinline]] double WholePowerWithFma(double u, double n) {
    return WholePower<true>(u, n);
}
[[gnu::noinline]] double WholePowerWithoutFma(double u, double n) {
    return WholePower<false>(u, n);
}

// ---------------------------------------------------------------------------------------
// Powers of several points, one exponent
// ---------------------------------------------------------------------------------------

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

// u[j] ^ n (Op 5) or u[j] pwr n (Op 6) for finite u[j] and IsLanePower(n), stored as Store
// does. The square, by far the most frequent power, is u * u (0 for u = 0) without
// branches; other exponents take the powers of the unscaled bases in lockstep, the others
// (zero, tiny, huge) as WholePower takes them alone.
template <unsigned Op, bool Fma, int MaxLanes>
[[gnu::always_inline]] inline void PowerLanes(double* __restrict u, double n, Lane* __restrict ok,
                                              int lanes) {
    static_assert(Op == 5 || Op == 6);
    if (n == 2) {
        for (int j = 0; j < lanes; ++j)
            Store(u[j], ok[j], u[j] * u[j], Op == 6 || u[j] >= 0);
        return;
    }
    const unsigned k = static_cast<unsigned>(std::fabs(n));
    double b[MaxLanes], r[MaxLanes];
    for (int j = 0; j < lanes; ++j)
        b[j] = std::fabs(u[j]);
    UnscaledPowers<Fma, MaxLanes>(b, r, lanes, k, n < 0);
    for (int j = 0; j < lanes; ++j) {
        const bool fine = Op == 6 || u[j] >= 0;
        double value = (k & 1u) && u[j] < 0 ? -r[j] : r[j];
        if (!Unscaled(b[j]))
            value = fine ? (Fma ? WholePowerWithFma : WholePowerWithoutFma)(u[j], n) : 0.0;
        Store(u[j], ok[j], value, fine);
    }
}

// The operator code, 5 (^) or 6 (pwr), when tokens i + 1 and i + 2 of the code are a literal
// exponent that PowerLanes takes and that operator; 0 otherwise.
inline unsigned LiteralPowerAfter(const TFormulaCode& code, int count, int i) {
    if (i + 2 >= count)
        return 0;
    const unsigned op = code.Tokens[i + 2].Code;
    const TFormulaToken& exponent = code.Tokens[i + 1];
    return (op == 5 || op == 6) && exponent.Code == 0 && IsLanePower(exponent.Value) ? op : 0;
}

// The pair (a, b) raised to such an exponent n by operator op: what pushing the operand (a
// value that is not a number fails), pushing n and running op give, the pair test included
// (one exponent at both points never fires it).
template <bool Fma>
[[gnu::always_inline]] inline bool PairPower(unsigned op, double& a, double& b, double n) {
    // The cube of two unscaled bases, which the ^ operator takes when both are positive,
    // straight from the signed bases.
    if (n == 3 && Unscaled(std::fabs(a)) && Unscaled(std::fabs(b)) &&
        (op == 6 || (a > 0 && b > 0))) {
        a = Cube<Fma>(a).hi;
        b = Cube<Fma>(b).hi;
        return true;
    }
    if (!Finite(a, b))
        return false;
    Lane ok1 = 1, ok2 = 1;
    if (op == 5) {
        PowerLanes<5, Fma, 1>(&a, n, &ok1, 1);
        PowerLanes<5, Fma, 1>(&b, n, &ok2, 1);
    } else {
        PowerLanes<6, Fma, 1>(&a, n, &ok1, 1);
        PowerLanes<6, Fma, 1>(&b, n, &ok2, 1);
    }
    return (ok1 & ok2) != 0;
}

// ---------------------------------------------------------------------------------------
// The paired machine
// ---------------------------------------------------------------------------------------

// Runs the paired machine at the points (x, y) = (x.A, y.A) and (x.B, y.B); every other
// slot is read from code.Vars. Every operation checks its operands, runs its pair test and
// stores finite doubles only: a division by zero, an overflow (an infinite result) or an
// invalid operation (a NaN or an explicit domain test) ends the run with false. No floating
// point flags or traps are involved.
//
// The top of each stack lives in t1 and t2 (registers), the values below it in s1[1..] and
// s2[1..]; s1[0] and s2[0] take the meaningless store of the first push. depth counts all
// values, the top included, and never exceeds the 150 positions. One switch over the token
// code picks the operation: a single indirect jump per token.
template <bool Fma>
[[gnu::always_inline]] inline bool Run(const TFormulaCode& code, int count, TVariableSlot x,
                                       TVariableSlot y, double& result1, double& result2) {
    double s1[kStackSize + 1];
    double s2[kStackSize + 1];
    double t1 = 0, t2 = 0;
    int depth = 0;

    // Past the stack, or a value that is not a number: no result.
    const auto push = [&](double a, double b) __attribute__((always_inline)) {
        if (depth == kStackSize || !Finite(a, b))
            return false;
        s1[depth] = t1;
        s2[depth] = t2;
        t1 = a;
        t2 = b;
        ++depth;
        return true;
    };
    // Infix: u below v; both leave, the result takes u's place.
    const auto infix = [&](auto o) __attribute__((always_inline)) {
        constexpr unsigned Op = decltype(o)::value;
        if (depth < 2)
            return false;
        const double u1 = s1[depth - 1], v1 = t1;
        const double u2 = s2[depth - 1], v2 = t2;
        --depth;
        bool ok1 = true, ok2 = true;
        t1 = Infix<Op, Fma>(u1, v1, ok1);
        t2 = Infix<Op, Fma>(u2, v2, ok2);
        return ok1 && ok2 && Finite(t1, t2) && InfixPair<Op>(v1, v2);
    };
    // Prefix: the top value is replaced.
    const auto prefix = [&](auto o) __attribute__((always_inline)) {
        constexpr unsigned Op = decltype(o)::value;
        if (depth < 1)
            return false;
        const double v1 = t1, v2 = t2;
        bool ok1 = true, ok2 = true;
        t1 = Prefix<Op>(v1, ok1);
        t2 = Prefix<Op>(v2, ok2);
        return ok1 && ok2 && Finite(t1, t2) && PrefixPair<Op>(v1, v2);
    };

    for (int i = 0; i < count; ++i) {
        const TFormulaToken& token = code.Tokens[i];
        TVariableSlot operand;
        switch (token.Code) {
        case 0:
            operand = TVariableSlot{token.Value, token.Value};
            break;
        case kVarX:
            operand = x;
            break;
        case kVarY:
            operand = y;
            break;
#define ORNEL_FORMULA_INFIX(n)                                                                     \
    case n:                                                                                        \
        if (!infix(std::integral_constant<unsigned, n>{}))                                         \
            return false;                                                                          \
        continue;
#define ORNEL_FORMULA_PREFIX(n)                                                                    \
    case n:                                                                                        \
        if (!prefix(std::integral_constant<unsigned, n>{}))                                        \
            return false;                                                                          \
        continue;
            ORNEL_FORMULA_INFIX(1)
            ORNEL_FORMULA_INFIX(2)
            ORNEL_FORMULA_INFIX(3)
            ORNEL_FORMULA_INFIX(4)
            ORNEL_FORMULA_INFIX(5)
            ORNEL_FORMULA_INFIX(6)
            ORNEL_FORMULA_INFIX(7)
            ORNEL_FORMULA_PREFIX(8)
            ORNEL_FORMULA_PREFIX(9)
            ORNEL_FORMULA_PREFIX(10)
            ORNEL_FORMULA_PREFIX(11)
            ORNEL_FORMULA_PREFIX(12)
            ORNEL_FORMULA_PREFIX(13)
            ORNEL_FORMULA_PREFIX(14)
            ORNEL_FORMULA_PREFIX(15)
            ORNEL_FORMULA_PREFIX(16)
            ORNEL_FORMULA_PREFIX(17)
            ORNEL_FORMULA_PREFIX(18)
            ORNEL_FORMULA_PREFIX(19)
            ORNEL_FORMULA_PREFIX(20)
            ORNEL_FORMULA_PREFIX(21)
            ORNEL_FORMULA_PREFIX(22)
            ORNEL_FORMULA_PREFIX(23)
#undef ORNEL_FORMULA_INFIX
#undef ORNEL_FORMULA_PREFIX
        default:
            if (token.Code < kFirstVariableCode || token.Code > kLastVariableCode)
                return false;
            operand = code.Var(token.Code);
            break;
        }
        // An operand is pushed, or raised in the same step to the literal power after it.
        const unsigned power = depth + 2 <= kStackSize ? LiteralPowerAfter(code, count, i) : 0;
        if (power != 0) {
            const double n = code.Tokens[i + 1].Value;
            i += 2;
            if (!PairPower<Fma>(power, operand.A, operand.B, n))
                return false;
        }
        if (!push(operand.A, operand.B))
            return false;
    }

    // The bottom of the stack is the result, also when a malformed code left several values.
    result1 = depth == 1 ? t1 : s1[1];
    result2 = depth == 1 ? t2 : s2[1];
    return true;
}

// ---------------------------------------------------------------------------------------
// The block machine
// ---------------------------------------------------------------------------------------

// The stack of a block run holds one row of lanes per depth: 128 lanes for codes up to 32
// deep, still 27 for a code as deep as the whole stack (32 KB of doubles either way). The
// lane loops have no calls or branches for + - * / and whole powers and are vectorised; the
// library functions are called lane by lane.
constexpr int kBlockBudget = 4096; // doubles of block stack
constexpr int kMaxLanes = 128;

// What a code does whatever the point: Fails (a malformed code, a literal or a slot that is
// not a number), or needs the paired machine point by point (a slot other than x and y
// differs between its two points), or runs as a block with stacks Depth deep.
struct CodeShape {
    bool fails = false;
    bool paired = false;
    int depth = 0;
};

CodeShape Shape(const TFormulaCode& code, int count) {
    CodeShape shape;
    int depth = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned op = code.Tokens[i].Code;
        if (op == 0 || op >= static_cast<unsigned>(kFirstVariableCode)) {
            if (op > static_cast<unsigned>(kLastVariableCode) || depth == kStackSize) {
                shape.fails = true;
                return shape;
            }
            if (op == 0) {
                shape.fails = !std::isfinite(code.Tokens[i].Value);
            } else if (op != kVarX && op != kVarY) {
                const TVariableSlot& slot = code.Var(static_cast<int>(op));
                shape.fails = !Finite(slot.A, slot.B);
                if (std::memcmp(&slot.A, &slot.B, sizeof slot.A) != 0)
                    shape.paired = true;
            }
            if (shape.fails)
                return shape;
            ++depth;
            if (depth > shape.depth)
                shape.depth = depth;
        } else if (op > 23 || depth < (op <= 7 ? 2 : 1)) {
            shape.fails = true;
            return shape;
        } else if (op <= 7) {
            --depth;
        }
    }
    return shape;
}

// One operation over the lanes: u (infix) or v (prefix) takes the result. A lane that fails
// is cleared in ok and holds 0 from then on, so that later operations only see finite
// operands. With pairs, pair[j] is cleared where the test between lanes j and j + 1 fires.
template <unsigned Op, bool Fma>
[[gnu::always_inline]] inline void InfixLanes(double* __restrict u, const double* __restrict v,
                                              bool uniform, Lane* __restrict ok,
                                              Lane* __restrict pair, int lanes) {
    if (pair)
        for (int j = 0; j + 1 < lanes; ++j)
            pair[j] &= InfixPair<Op>(v[j], v[j + 1]) ? 1 : 0;
    if constexpr (Op == 5 || Op == 6) {
        if (uniform && IsLanePower(v[0])) {
            PowerLanes<Op, Fma, kMaxLanes>(u, v[0], ok, lanes);
            return;
        }
    }
    for (int j = 0; j < lanes; ++j) {
        bool fine = true;
        const double r = Infix<Op, Fma>(u[j], v[j], fine);
        Store(u[j], ok[j], r, fine);
    }
}
template <unsigned Op>
[[gnu::always_inline]] inline void PrefixLanes(double* __restrict v, Lane* __restrict ok,
                                               Lane* __restrict pair, int lanes) {
    if (pair)
        for (int j = 0; j + 1 < lanes; ++j)
            pair[j] &= PrefixPair<Op>(v[j], v[j + 1]) ? 1 : 0;
    for (int j = 0; j < lanes; ++j) {
        bool fine = true;
        const double r = Prefix<Op>(v[j], fine);
        Store(v[j], ok[j], r, fine);
    }
}

// Runs a code of the given shape over x[0..lanes) in one pass; stack holds shape.depth rows
// of lanes and values the bottom row. pair, when given, receives the pair tests between
// neighbouring lanes.
template <bool Fma>
[[gnu::always_inline]] inline void RunBlock(const TFormulaCode& code, int count, double* stack,
                                            const double* x, int lanes, double* values, Lane* ok,
                                            Lane* pair) {
    for (int j = 0; j < lanes; ++j)
        ok[j] = 1;
    if (pair)
        for (int j = 0; j < lanes; ++j)
            pair[j] = 1;
    int top = 0; // rows in use
    // Rows computed from literals and slots alone hold one value in every lane.
    bool uniform[kStackSize];
    for (int i = 0; i < count; ++i) {
        const TFormulaToken& token = code.Tokens[i];
        const unsigned op = token.Code;
        if (op == 0 || op >= static_cast<unsigned>(kFirstVariableCode)) {
            double* row = stack + top * lanes;
            if (op == kVarX) {
                for (int j = 0; j < lanes; ++j)
                    Store(row[j], ok[j], x[j], true);
            } else {
                const double value = op == 0       ? token.Value
                                     : op == kVarY ? 0.0
                                                   : code.Var(static_cast<int>(op)).A;
                for (int j = 0; j < lanes; ++j)
                    row[j] = value;
            }
            uniform[top] = op != kVarX;
            ++top;
        } else if (op <= 7) {
            double* u = stack + (top - 2) * lanes;
            const double* v = u + lanes;
            Dispatch(
                op, [&](auto o) __attribute__((always_inline)) {
                    constexpr unsigned Op = decltype(o)::value;
                    if constexpr (Op <= 7)
                        InfixLanes<Op, Fma>(u, v, uniform[top - 1], ok, pair, lanes);
                });
            uniform[top - 2] = uniform[top - 2] && uniform[top - 1];
            --top;
        } else {
            double* v = stack + (top - 1) * lanes;
            Dispatch(
                op, [&](auto o) __attribute__((always_inline)) {
                    constexpr unsigned Op = decltype(o)::value;
                    if constexpr (Op > 7)
                        PrefixLanes<Op>(v, ok, pair, lanes);
                });
        }
    }
    // The bottom row is the result, also when a malformed code left several values.
    for (int j = 0; j < lanes; ++j)
        values[j] = ok[j] ? stack[j] : 0.0;
}

// The paired evaluation by the machine.
template <bool Fma>
[[gnu::always_inline]] inline bool EvaluateByMachine(const TFormulaCode& code, double& value1,
                                                     double& value2, double x1, double x2,
                                                     double y1, double y2) {
    value1 = 0;
    value2 = 0;
    // Count is a byte of a record that may hold anything: never read past the token array.
    const int count = code.Count < kMaxFormulaTokens ? code.Count : kMaxFormulaTokens;
    if (count == 0)
        return false;
    // x and y go to the machine directly: Vars is never written.
    double result1 = 0, result2 = 0;
    if (!Run<Fma>(code, count, TVariableSlot{x1, x2}, TVariableSlot{y1, y2}, result1, result2))
        return false;
    value1 = result1;
    value2 = result2;
    return true;
}
ORNEL_TARGET_FMA [[gnu::noinline]] bool EvaluateByMachineWithFma(const TFormulaCode& code,
                                                                 double& value1, double& value2,
                                                                 double x1, double x2, double y1,
                                                                 double y2) {
    return EvaluateByMachine<true>(code, value1, value2, x1, x2, y1, y2);
}
[[gnu::noinline]] bool EvaluateByMachineWithoutFma(const TFormulaCode& code, double& value1,
                                                   double& value2, double x1, double x2, double y1,
                                                   double y2) {
    return EvaluateByMachine<false>(code, value1, value2, x1, x2, y1, y2);
}

// The whole paired evaluation. A power of x by a literal whole exponent, the most frequent
// formula of all, is one fused step of the machine: it runs here, without the stacks.
template <bool Fma>
[[gnu::always_inline]] inline bool Evaluate(const TFormulaCode& code, double& value1,
                                            double& value2, double x1, double x2, double y1,
                                            double y2) {
    if (code.Count == 3 && code.Tokens[0].Code == kVarX) {
        if (const unsigned power = LiteralPowerAfter(code, 3, 0)) {
            double a = x1, b = x2;
            const bool ok = PairPower<Fma>(power, a, b, code.Tokens[1].Value);
            value1 = ok ? a : 0.0;
            value2 = ok ? b : 0.0;
            return ok;
        }
    }
    return (Fma ? EvaluateByMachineWithFma : EvaluateByMachineWithoutFma)(code, value1, value2, x1,
                                                                          x2, y1, y2);
}
ORNEL_TARGET_FMA bool EvaluateWithFma(const TFormulaCode& code, double& value1, double& value2,
                                      double x1, double x2, double y1, double y2) {
    return Evaluate<true>(code, value1, value2, x1, x2, y1, y2);
}
bool EvaluateWithoutFma(const TFormulaCode& code, double& value1, double& value2, double x1,
                        double x2, double y1, double y2) {
    return Evaluate<false>(code, value1, value2, x1, x2, y1, y2);
}
ORNEL_TARGET_FMA void RunBlockWithFma(const TFormulaCode& code, int count, double* stack,
                                      const double* x, int lanes, double* values, Lane* ok,
                                      Lane* pair) {
    RunBlock<true>(code, count, stack, x, lanes, values, ok, pair);
}
void RunBlockWithoutFma(const TFormulaCode& code, int count, double* stack, const double* x,
                        int lanes, double* values, Lane* ok, Lane* pair) {
    RunBlock<false>(code, count, stack, x, lanes, values, ok, pair);
}

// Evaluates x[0..n) block by block; with joined, neighbouring blocks share one point so
// that every neighbouring pair is tested inside a block.
void EvaluateBlocks(TFormulaCode& code, const double* x, int n, double* values, bool* defined,
                    bool* joined) {
    if (n <= 0)
        return;
    const int count = code.Count < kMaxFormulaTokens ? code.Count : kMaxFormulaTokens;
    const CodeShape shape = count == 0 ? CodeShape{true} : Shape(code, count);
    if (shape.fails) {
        for (int i = 0; i < n; ++i) {
            values[i] = 0;
            defined[i] = false;
            if (joined && i + 1 < n)
                joined[i] = false;
        }
        return;
    }
    if (shape.paired) {
        for (int i = 0; i < n; ++i) {
            double unused = 0;
            defined[i] = EvaluateFormula(code, values[i], unused, x[i], x[i], 0.0, 0.0);
            if (joined && i + 1 < n)
                joined[i] = EvaluateFormula(code, unused, unused, x[i], x[i + 1], 0.0, 0.0);
        }
        return;
    }

    int lanes = kBlockBudget / shape.depth;
    lanes = lanes > kMaxLanes ? kMaxLanes : lanes;
    double stack[kBlockBudget];
    Lane ok[kMaxLanes];
    Lane pair[kMaxLanes];
    const int step = joined ? lanes - 1 : lanes;
    const bool fma = HasFma();
    for (int start = 0; start < n; start += step) {
        // A short last block runs just its own lanes, the stack rows then spaced closer.
        const int m = n - start < lanes ? n - start : lanes;
        (fma ? RunBlockWithFma : RunBlockWithoutFma)(code, count, stack, x + start, m,
                                                     values + start, ok, joined ? pair : nullptr);
        for (int j = 0; j < m; ++j)
            defined[start + j] = ok[j] != 0;
        if (joined)
            for (int j = 0; j + 1 < m; ++j)
                joined[start + j] = (ok[j] & ok[j + 1] & pair[j]) != 0;
        if (start + m >= n)
            break;
    }
}

} // namespace

void CompileFormula(TFormulaCode& code, std::string_view text) {
    Compiler compiler(code, text);
    compiler.Clear();
    compiler.Run();
}

bool EvaluateFormula(TFormulaCode& code, double& value1, double& value2, double x1, double x2,
                     double y1, double y2) {
    // Two direct calls, not one through a pointer: the branch is predicted every time.
    if (HasFma())
        return EvaluateWithFma(code, value1, value2, x1, x2, y1, y2);
    return EvaluateWithoutFma(code, value1, value2, x1, x2, y1, y2);
}

void EvaluateFormulaBlock(TFormulaCode& code, const double* x, int n, double* values,
                          bool* defined) {
    EvaluateBlocks(code, x, n, values, defined, nullptr);
}

void EvaluateFormulaRow(TFormulaCode& code, const double* x, int n, double* values, bool* defined,
                        bool* joined) {
    EvaluateBlocks(code, x, n, values, defined, joined);
}

} // namespace ornel
