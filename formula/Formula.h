#pragma once
// The formula engine: formula text in x compiles into a fixed-size postfix code that the
// paired stack machine evaluates at two points at once.

#include <cstdint>
#include <string_view>

namespace ornel {

constexpr int kMaxFormulaTokens = 250;
constexpr int kFirstVariableCode = 101;
constexpr int kLastVariableCode = 250;
constexpr int kVariableSlotCount = kLastVariableCode - kFirstVariableCode + 1; // 150

// Variable codes of the single-letter variables.
constexpr std::uint8_t kVarX = 101;
constexpr std::uint8_t kVarY = 102;
constexpr std::uint8_t kVarZ = 103;
constexpr std::uint8_t kVarT = 104;
constexpr std::uint8_t kVarN = 105;

struct TFormulaToken {
    std::uint8_t Code; // 0 number, 1..23 operators and functions, 101..250 variables
    double Value;      // the number of a code-0 token
};

struct TVariableSlot {
    double A; // value at the first point of a paired evaluation
    double B; // value at the second point
};

// A compiled formula: a plain value record that owns no heap memory.
// Tokens[0] is token 1 of the code; Vars[0] is the slot of variable code 101.
struct TFormulaCode {
    std::uint8_t Count;
    TFormulaToken Tokens[kMaxFormulaTokens];
    TVariableSlot Vars[kVariableSlotCount];

    TVariableSlot& Var(int code) { return Vars[code - kFirstVariableCode]; }
    const TVariableSlot& Var(int code) const { return Vars[code - kFirstVariableCode]; }
};

// Operator and function names indexed by code 1..23; entry 0 is "error".
extern const char* const kFormulaNames[24];

// Clears Count and Tokens and compiles text into code; Vars is left untouched. Never fails:
// a text that makes no sense still yields a code, whose evaluation then fails.
void CompileFormula(TFormulaCode& code, std::string_view text);

// Runs code at the points (x1, y1) and (x2, y2). True when the formula is defined at both
// points and no pair test fires; false sets both values to 0. Vars is unchanged on return.
bool EvaluateFormula(const TFormulaCode& code, double& value1, double& value2, double x1, double x2,
                     double y1, double y2);

// Runs code at each of the points x[0..n) alone (y = 0): values[i] and defined[i] are exactly
// what EvaluateFormula(code, v, v, x[i], x[i], 0, 0) gives (0 and false where it fails).
// Vars is unchanged on return; allocates nothing.
void EvaluateFormulaBlock(const TFormulaCode& code, const double* x, int n, double* values,
                          bool* defined);

// Runs code over a row of abscissae x[0..n) (y = 0), as a curve is drawn: values[i] and
// defined[i] as EvaluateFormulaBlock gives them, and for i < n - 1 joined[i] exactly when
// EvaluateFormula(code, a, b, x[i], x[i + 1], 0, 0) succeeds, that is when both points are
// defined and no pair test fires between them. Vars is unchanged; allocates nothing.
void EvaluateFormulaRow(const TFormulaCode& code, const double* x, int n, double* values,
                        bool* defined, bool* joined);

} // namespace ornel
