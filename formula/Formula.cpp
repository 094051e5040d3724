#include "formula/Formula.h"

#include "formula/NumberText.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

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
// Evaluator
// ---------------------------------------------------------------------------------------

// Precision. A single +, -, * or / of two doubles is rounded once, straight to the stored
// double: that is the exact result correctly rounded, and going through the 64-bit
// extended format would only add a second rounding. Extended precision pays where an
// operation chains several steps before its result is stored: the whole powers (repeated
// multiplication), roots (e^(ln|u| / v)), the factorial product, 1 - v^2 of the arc
// functions and the branch numbers of tan and ctn with pi to extended precision. The
// elementary functions sin, cos, tan, exp, ln, lg, arctan and pow come from the double
// library, whose results are within one unit of the last place (glibc rounds them
// correctly in nearly all cases); the extended versions cost five to ten times as much and
// would make drawing a curve slower than with a general-purpose expression parser.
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

// A whole exponent of 1 or 2 needs one rounding in double arithmetic already: u * u is the
// correctly rounded square, where the extended route would round twice.
inline bool DoubleSquare(double u1, double u2, double n, double& r1, double& r2) {
    if (n == 2) {
        r1 = u1 * u1;
        r2 = u2 * u2;
        return true;
    }
    if (n == 1) {
        r1 = u1;
        r2 = u2;
        return true;
    }
    return false;
}

// |u|^n at both points for a whole n with |n| <= 64, by repeated squaring in extended
// precision: the exact power rounded once to a double, which agrees with e^(n * ln |u|)
// within rounding. Odd powers keep the sign of u; 0 raised to anything is 0.
inline void WholePowers(double u1, double u2, double n, double& r1, double& r2) {
    if (DoubleSquare(u1, u2, n, r1, r2))
        return;
    unsigned k = static_cast<unsigned>(std::fabs(n));
    Extended p1 = 1, p2 = 1;
    Extended b1 = std::fabs(static_cast<Extended>(u1)), b2 = std::fabs(static_cast<Extended>(u2));
    const bool odd = (k & 1u) != 0;
    while (k != 0) {
        if (k & 1u) {
            p1 *= b1;
            p2 *= b2;
        }
        k >>= 1;
        if (k != 0) {
            b1 *= b1;
            b2 *= b2;
        }
    }
    if (n < 0) {
        p1 = 1 / p1; // 0 only when u is 0, handled below; an underflowed power overflows here
        p2 = 1 / p2;
    }
    r1 = u1 == 0 ? 0.0 : static_cast<double>(odd && u1 < 0 ? -p1 : p1);
    r2 = u2 == 0 ? 0.0 : static_cast<double>(odd && u2 < 0 ? -p2 : p2);
}
inline bool MultipliedPower(double v) {
    return std::fabs(v) <= kMaxMultipliedPower && Trunc(v) == v;
}

// u^v for u >= 0 at one point. Each point takes the route it would take alone, so that a
// paired evaluation gives the same value as a single one even when the exponents differ
// (pow of a whole exponent can be one unit off the correctly rounded product).
inline double Power(double u, double v) {
    if (u == 0)
        return 0.0;
    if (MultipliedPower(v)) {
        double r, same;
        WholePowers(u, u, v, r, same);
        return r;
    }
    return std::pow(u, v); // u > 0: e^(v * ln u), rounded once
}

// |u|^v for a whole v beyond the multiplied range, sign kept for odd v.
inline double LargePwr(double u, double v) {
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

// Runs the paired machine. Every operation checks its operands, runs its pair test and
// stores finite doubles only: a division by zero, an overflow (an infinite result) or an
// invalid operation (a NaN or an explicit domain test) ends the run with false. No floating
// point flags or traps are involved.
//
// The top of each stack lives in t1 and t2 (registers), the values below it in s1[1..] and
// s2[1..]; s1[0] and s2[0] take the meaningless store of the first push. depth counts all
// values, the top included, and never exceeds the 150 positions.
[[gnu::always_inline]] inline bool Run(const TFormulaCode& code, int count, double& result1,
                                       double& result2) {
    double s1[kStackSize + 1];
    double s2[kStackSize + 1];
    double t1 = 0, t2 = 0;
    int depth = 0;

    for (int i = 0; i < count; ++i) {
        const TFormulaToken& token = code.Tokens[i];
        const unsigned op = token.Code;
        if (op == 0 || op >= static_cast<unsigned>(kFirstVariableCode)) {
            double a, b;
            if (op == 0) {
                a = b = token.Value;
            } else if (op <= static_cast<unsigned>(kLastVariableCode)) {
                const TVariableSlot& slot = code.Vars[op - kFirstVariableCode];
                a = slot.A;
                b = slot.B;
            } else {
                return false;
            }
            // Past the stack, or a value that is not a number: no result.
            if (depth == kStackSize || !Finite(a, b))
                return false;
            s1[depth] = t1;
            s2[depth] = t2;
            t1 = a;
            t2 = b;
            ++depth;
            continue;
        }
        if (op <= 7) {
            // Infix: u below v; both leave, the result takes u's place.
            if (depth < 2)
                return false;
            const double u1 = s1[depth - 1], v1 = t1;
            const double u2 = s2[depth - 1], v2 = t2;
            --depth;
            double r1, r2;
            switch (op) {
            case 1:
                r1 = u1 + v1;
                r2 = u2 + v2;
                break;
            case 2:
                r1 = u1 - v1;
                r2 = u2 - v2;
                break;
            case 3:
                // A zero divisor or a sign change between the points.
                if (!((v1 > 0 && v2 > 0) || (v1 < 0 && v2 < 0)))
                    return false;
                r1 = u1 / v1;
                r2 = u2 / v2;
                break;
            case 4:
                r1 = u1 * v1;
                r2 = u2 * v2;
                break;
            case 5:
                if (u1 < 0 || u2 < 0)
                    return false;
                if (v1 == v2 && MultipliedPower(v1)) {
                    WholePowers(u1, u2, v1, r1, r2);
                } else {
                    r1 = Power(u1, v1);
                    r2 = Power(u2, v2);
                }
                break;
            case 6:
                if (!IsWhole(v1) || v1 != v2)
                    return false;
                if (MultipliedPower(v1)) {
                    WholePowers(u1, u2, v1, r1, r2);
                } else {
                    r1 = LargePwr(u1, v1);
                    r2 = LargePwr(u2, v2);
                }
                break;
            default: // 7, "rot"
                if (!IsWhole(v1) || !IsWhole(v2) || v1 != v2)
                    return false;
                if (v1 == 0 && (u1 != 0 || u2 != 0))
                    return false; // 1 / 0
                r1 = Rot(u1, v1);
                r2 = Rot(u2, v2);
                break;
            }
            if (!Finite(r1, r2))
                return false;
            t1 = r1;
            t2 = r2;
            continue;
        }
        if (op > 23)
            return false;

        // Prefix: the top value is replaced.
        if (depth < 1)
            return false;
        const double v1 = t1, v2 = t2;
        double r1, r2;
        switch (op) {
        case 8:
            r1 = std::fabs(v1);
            r2 = std::fabs(v2);
            break;
        case 9:
            r1 = Sine(v1);
            r2 = Sine(v2);
            break;
        case 10:
            r1 = Cosine(v1);
            r2 = Cosine(v2);
            break;
        case 11:
            if (!TruncInRange(v1) || !TruncInRange(v2) || TangentBranch(v1) != TangentBranch(v2))
                return false;
            r1 = std::tan(v1);
            r2 = std::tan(v2);
            break;
        case 12: {
            if (!TruncInRange(v1) || !TruncInRange(v2) ||
                CotangentBranch(v1) != CotangentBranch(v2))
                return false;
            const double t1 = std::tan(v1);
            const double t2 = std::tan(v2);
            if (t1 == 0 || t2 == 0)
                return false; // 1 / 0
            r1 = 1 / t1;
            r2 = 1 / t2;
            break;
        }
        case 13:
        case 14: {
            if (std::fabs(v1) > 1 || std::fabs(v2) > 1)
                return false; // square root of a negative number
            const Extended a1 = v1, a2 = v2;
            const double c1 = static_cast<double>(std::sqrt(1 - a1 * a1));
            const double c2 = static_cast<double>(std::sqrt(1 - a2 * a2));
            if (op == 13) {
                r1 = std::atan2(v1, c1);
                r2 = std::atan2(v2, c2);
            } else {
                r1 = std::atan2(c1, v1);
                r2 = std::atan2(c2, v2);
            }
            break;
        }
        case 15:
            r1 = std::atan2(v1, 1.0);
            r2 = std::atan2(v2, 1.0);
            break;
        case 16:
            // The constant is 1, not pi/2.
            r1 = 1 - std::atan2(v1, 1.0);
            r2 = 1 - std::atan2(v2, 1.0);
            break;
        case 17:
            if (!(v1 > 0) || !(v2 > 0))
                return false; // log of zero or of a negative number
            r1 = std::log(v1);
            r2 = std::log(v2);
            break;
        case 18:
            if (!(v1 > 0) || !(v2 > 0))
                return false;
            r1 = std::log10(v1);
            r2 = std::log10(v2);
            break;
        case 19:
            r1 = std::exp(v1);
            r2 = std::exp(v2);
            break;
        case 20:
            r1 = Sign(v1);
            r2 = Sign(v2);
            if (r1 != r2)
                return false;
            break;
        case 21:
            if (!TruncInRange(v1) || !TruncInRange(v2) || Trunc(v1) != Trunc(v2))
                return false;
            r1 = v1 - Trunc(v1);
            r2 = v2 - Trunc(v2);
            break;
        case 22:
            // "int" breaks at the same jumps as "frc": a curve through a step is not drawn as
            // a vertical stroke. At a single point (both values equal) this never fires.
            if (!TruncInRange(v1) || !TruncInRange(v2) || Trunc(v1) != Trunc(v2))
                return false;
            r1 = Trunc(v1);
            r2 = Trunc(v2);
            break;
        default: // 23, "fct"
            if (!IsWhole(v1) || !IsWhole(v2) || v1 != v2 || v1 < 0 || v1 > kMaxFactorial)
                return false;
            r1 = r2 = kFactorials.values[static_cast<int>(v1)];
            break;
        }
        if (!Finite(r1, r2))
            return false;
        t1 = r1;
        t2 = r2;
    }

    // The bottom of the stack is the result, also when a malformed code left several values.
    result1 = depth == 1 ? t1 : s1[1];
    result2 = depth == 1 ? t2 : s2[1];
    return true;
}

} // namespace

void CompileFormula(TFormulaCode& code, std::string_view text) {
    Compiler compiler(code, text);
    compiler.Clear();
    compiler.Run();
}

bool EvaluateFormula(TFormulaCode& code, double& value1, double& value2, double x1, double x2,
                     double y1, double y2) {
    value1 = 0;
    value2 = 0;
    // Count is a byte of a record that may hold anything: never read past the token array.
    const int count = code.Count < kMaxFormulaTokens ? code.Count : kMaxFormulaTokens;
    if (count == 0)
        return false;

    // The run writes no slot besides x and y, so setting those two aside and putting them
    // back leaves Vars exactly as a copy of all 150 slots would, at a fraction of the cost.
    TVariableSlot& slotX = code.Var(kVarX);
    TVariableSlot& slotY = code.Var(kVarY);
    const TVariableSlot savedX = slotX;
    const TVariableSlot savedY = slotY;
    slotX = TVariableSlot{x1, x2};
    slotY = TVariableSlot{y1, y2};
    double result1 = 0, result2 = 0;
    const bool ok = Run(code, count, result1, result2);
    slotX = savedX;
    slotY = savedY;
    if (!ok)
        return false;
    value1 = result1;
    value2 = result2;
    return true;
}

void EvaluateFormulaBlock(TFormulaCode& code, const double* x, int n, double* values,
                          bool* defined) {
    for (int i = 0; i < n; ++i) {
        double unused = 0;
        defined[i] = EvaluateFormula(code, values[i], unused, x[i], x[i], 0.0, 0.0);
    }
}

void EvaluateFormulaRow(TFormulaCode& code, const double* x, int n, double* values, bool* defined,
                        bool* joined) {
    EvaluateFormulaBlock(code, x, n, values, defined);
    for (int i = 0; i + 1 < n; ++i) {
        double a = 0, b = 0;
        joined[i] = EvaluateFormula(code, a, b, x[i], x[i + 1], 0.0, 0.0);
    }
}

} // namespace ornel
