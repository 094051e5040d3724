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

// All approximations; the index is an approximation's identity ("F0", "F1", ...).
extern std::vector<TFunctionRecord> Approximations;
// The record FittedSegment evaluates.
extern int ActiveApproximation;
// The table whose series the approximations fit; owned by the application state.
extern TQuorTable* ApproximationTable;

// Fits record index against ApproximationTable; sets Failed and Coef, leaves RmsError.
void FitApproximation(int index);
// Square root of the sum of squared residuals over the defined points; 0 when failed or
// unbound. Sets ActiveApproximation to index.
double ApproximationError(int index);
// The curve of record ActiveApproximation at both ends of a segment (a TSegmentFunction).
bool FittedSegment(double& ya, double& yb, double xa, double xb);

// The same computations on an explicit record and table, used by the forms above.
void FitRecord(TFunctionRecord& record, const TQuorTable& table);
double RecordError(TFunctionRecord& record, const TQuorTable& table);
bool RecordSegment(TFunctionRecord& record, double& ya, double& yb, double xa, double xb);

} // namespace ornel
