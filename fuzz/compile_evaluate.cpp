// Compiles a formula text and evaluates it at a pair of points, or evaluates raw bytes taken
// as a compiled code, and checks what every caller relies on: compilation ends and keeps to
// the record, a true result is finite, a false one is 0 and 0, and the record is unchanged.
// The text check and the explanation of a failing point run on every text as well.
//
// Input: byte 0 holds flags (bit 0: ',' as separator; bit 1: raw code image; bit 2: the
// points are the last 32 bytes as doubles, otherwise the last 4 bytes as small numbers).

#include "formula/Formula.h"
#include "formula/FormulaCheck.h"
#include "formula/NumberText.h"
#include "fuzz/FormulaInput.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool SameRecord(const ornel::TFormulaCode& a, const ornel::TFormulaCode& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The evaluation's contract, whatever the code.
bool Evaluate(ornel::TFormulaCode& code, double& v1, double& v2, double x1, double x2, double y1,
              double y2) {
    static ornel::TFormulaCode before;
    before = code;
    v1 = v2 = -1;
    const bool ok = ornel::EvaluateFormula(code, v1, v2, x1, x2, y1, y2);
    Check(SameRecord(code, before));
    if (ok)
        Check(std::isfinite(v1) && std::isfinite(v2));
    else
        Check(v1 == 0 && v2 == 0);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t flags = ornel_fuzz::TakeFlags(data, size);
    static ornel::TFormulaCode code;
    double v1, v2;

    if (flags & 2) {
        std::memset(&code, 0, sizeof code);
        std::memcpy(&code, data, size < sizeof code ? size : sizeof code);
        const double x = static_cast<std::int8_t>(flags) / 16.0;
        Evaluate(code, v1, v2, x, -x, 0.5, 0.25);
        Evaluate(code, v1, v2, x, x, 0, 0);
        return 0;
    }

    double points[4] = {1, 2, 0, 0};
    ornel_fuzz::TakePoints(flags, data, size, points);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Every slot holds one value for both points, so that a paired evaluation can be
    // compared with the single-point evaluations below.
    for (int i = 0; i < ornel::kVariableSlotCount; ++i)
        code.Vars[i] = ornel::TVariableSlot{i * 0.25 - 3, i * 0.25 - 3};
    static ornel::TFormulaCode before;
    before = code;
    ornel::CompileFormula(code, text);
    Check(std::memcmp(code.Vars, before.Vars, sizeof code.Vars) == 0);
    Check(code.Count <= ornel::kMaxFormulaTokens);
    for (int i = 0; i < ornel::kMaxFormulaTokens; ++i) {
        const unsigned c = code.Tokens[i].Code;
        Check(c <= 23 || (c >= ornel::kVarX && c <= ornel::kVarN));
        Check(i < code.Count || (c == 0 && code.Tokens[i].Value == 0));
    }

    const double x1 = points[0], x2 = points[1], y1 = points[2], y2 = points[3];

    // The explanations read any text, place each problem inside it, and explain exactly the
    // points where the formula has no value.
    int characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    for (const ornel::TFormulaProblem& problem : ornel::CheckFormulaText(text))
        Check(problem.Begin >= 0 && problem.Length >= 1 &&
              problem.Begin + problem.Length <= characters && !problem.Message.empty());
    static ornel::TFormulaCode plain;
    plain = ornel::TFormulaCode{};
    ornel::CompileFormula(plain, text);
    const bool defined = ornel::EvaluateFormula(plain, v1, v2, x1, x1, 0, 0);
    Check(ornel::ExplainFormulaFailure(text, x1).has_value() != defined);

    if (!Evaluate(code, v1, v2, x1, x2, y1, y2))
        return 0;
    // A paired success implies success at each point alone, with the same values.
    double s1, s2;
    Check(Evaluate(code, s1, s2, x1, x1, y1, y1));
    Check(s1 == v1 && s2 == v1);
    Check(Evaluate(code, s1, s2, x2, x2, y2, y2));
    Check(s1 == v2 && s2 == v2);
    return 0;
}
