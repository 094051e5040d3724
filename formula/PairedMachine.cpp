#include "formula/Formula.h"
#include "formula/Machines.h"

// The paired machine: a code run at two points at once, on two stacks that move in step.

namespace ornel {
namespace formula_internal {

ORNEL_TARGET_FMA double WholePowerWithFma(double u, double n) {
    return WholePower<true>(u, n);
}
double WholePowerWithoutFma(double u, double n) {
    return WholePower<false>(u, n);
}

namespace {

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
            // Each operation runs through the step of its kind: infix or prefix above.
#define ORNEL_FORMULA_CASE(code, id, name, priority, kind)                                         \
    case code:                                                                                     \
        if (!kind(std::integral_constant<unsigned, code>{}))                                       \
            return false;                                                                          \
        continue;
            ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_CASE)
#undef ORNEL_FORMULA_CASE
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

} // namespace
} // namespace formula_internal

bool EvaluateFormula(const TFormulaCode& code, double& value1, double& value2, double x1, double x2,
                     double y1, double y2) {
    using namespace formula_internal;
    // Two direct calls, not one through a pointer: the branch is predicted every time.
    if (HasFma())
        return EvaluateWithFma(code, value1, value2, x1, x2, y1, y2);
    return EvaluateWithoutFma(code, value1, value2, x1, x2, y1, y2);
}

} // namespace ornel
