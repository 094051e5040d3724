#include "formula/Formula.h"
#include "formula/Machines.h"

#include <cstring>

// The block machine: a code run over a row of points at once, one lane per point.

namespace ornel {
namespace {

using namespace formula_internal;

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
        } else if (op > kLastOperationCode || depth < (op <= kLastInfixCode ? 2 : 1)) {
            shape.fails = true;
            return shape;
        } else if (op <= kLastInfixCode) {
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
    if constexpr (Op == kOpPower || Op == kOpPwr) {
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
        } else if (op <= kLastInfixCode) {
            double* u = stack + (top - 2) * lanes;
            const double* v = u + lanes;
            Dispatch(
                op, [&](auto o) __attribute__((always_inline)) {
                    constexpr unsigned Op = decltype(o)::value;
                    if constexpr (Op <= kLastInfixCode)
                        InfixLanes<Op, Fma>(u, v, uniform[top - 1], ok, pair, lanes);
                });
            uniform[top - 2] = uniform[top - 2] && uniform[top - 1];
            --top;
        } else {
            double* v = stack + (top - 1) * lanes;
            Dispatch(
                op, [&](auto o) __attribute__((always_inline)) {
                    constexpr unsigned Op = decltype(o)::value;
                    if constexpr (Op > kLastInfixCode)
                        PrefixLanes<Op>(v, ok, pair, lanes);
                });
        }
    }
    // The bottom row is the result, also when a malformed code left several values.
    for (int j = 0; j < lanes; ++j)
        values[j] = ok[j] ? stack[j] : 0.0;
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
void EvaluateBlocks(const TFormulaCode& code, const double* x, int n, double* values, bool* defined,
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

void EvaluateFormulaBlock(const TFormulaCode& code, const double* x, int n, double* values,
                          bool* defined) {
    EvaluateBlocks(code, x, n, values, defined, nullptr);
}

void EvaluateFormulaRow(const TFormulaCode& code, const double* x, int n, double* values,
                        bool* defined, bool* joined) {
    EvaluateBlocks(code, x, n, values, defined, joined);
}

} // namespace ornel
