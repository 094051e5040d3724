#pragma once
// Approximation records and their least-squares fit through the normal equations.

#include "formula/Formula.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ornel {

class TQuorTable;

constexpr int kMaxBasisFunctions = 10;

struct TFunctionRecord {
    std::uint32_t Color = 0x00C0C0C0; // red in the low byte; silver
    bool ShowCurve = true;
    bool AutoRecalc = false;
    std::int32_t FuncCount = 1;
    std::int32_t Series = -1; // 0-based index of the fitted series, -1 for none
    double RmsError = 0.0;
    bool Failed = true;
    std::int32_t LineWidth = 1;
    double Coef[kMaxBasisFunctions] = {};
    TFormulaCode Funcs[kMaxBasisFunctions] = {};
    std::string Texts[kMaxBasisFunctions];
};

// Fits the record to its series (Series) of the table: sets Failed and Coef, leaves RmsError.
void FitRecord(TFunctionRecord& record, const TQuorTable& table);
// Square root of the sum of squared residuals over the defined points; 0 when failed or
// unbound.
double RecordError(TFunctionRecord& record, const TQuorTable& table);
// The fitted curve at both ends of a segment; true when both values are defined.
bool RecordSegment(TFunctionRecord& record, double& ya, double& yb, double xa, double xb);

} // namespace ornel
