// Evaluates a compiled formula over a block and a row of points and checks them against the
// paired machine: each point's value and failure as evaluated alone, each neighbouring
// pair's success as evaluated paired, and the record unchanged.
//
// Input as in fuzz/FormulaInput.h; the points come off the end before a raw code image is
// read. The row runs from the first point to the second in 200 steps, with the third and
// fourth point put in at the start: long enough to span several blocks.

#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "fuzz/FormulaInput.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

constexpr int kPoints = 203;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t flags = ornel_fuzz::TakeFlags(data, size);
    static ornel::TFormulaCode code;
    static ornel::TFormulaCode before;

    double points[4] = {-2, 2, 0, 0};
    ornel_fuzz::TakePoints(flags, data, size, points);
    if (flags & 2) {
        // Any record, slots that differ between their two points included.
        std::memset(&code, 0, sizeof code);
        std::memcpy(&code, data, size < sizeof code ? size : sizeof code);
    } else {
        for (int i = 0; i < ornel::kVariableSlotCount; ++i)
            code.Vars[i] = ornel::TVariableSlot{i * 0.25 - 3, i * 0.25 - 3};
        ornel::CompileFormula(code, std::string_view(reinterpret_cast<const char*>(data), size));
    }

    double x[kPoints];
    x[0] = points[2];
    x[1] = points[3];
    x[2] = points[2];
    for (int i = 3; i < kPoints; ++i)
        x[i] = points[0] + (points[1] - points[0]) * ((i - 3) / 200.0);

    static double values[kPoints], rowValues[kPoints];
    static bool defined[kPoints], rowDefined[kPoints], joined[kPoints];
    before = code;
    ornel::EvaluateFormulaBlock(code, x, kPoints, values, defined);
    Check(std::memcmp(&code, &before, sizeof code) == 0);
    ornel::EvaluateFormulaRow(code, x, kPoints, rowValues, rowDefined, joined);
    Check(std::memcmp(&code, &before, sizeof code) == 0);
    for (int i = 0; i < kPoints; ++i) {
        double v = -1, same = -1;
        const bool ok = ornel::EvaluateFormula(code, v, same, x[i], x[i], 0, 0);
        Check(defined[i] == ok && rowDefined[i] == ok);
        Check(Same(values[i], v) && Same(rowValues[i], v));
        if (i + 1 < kPoints) {
            double a, b;
            Check(joined[i] == ornel::EvaluateFormula(code, a, b, x[i], x[i + 1], 0, 0));
        }
    }
    return 0;
}
