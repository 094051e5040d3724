#pragma once
// Approximation records and their least-squares fit through the normal equations.

#include "formula/Formula.h"

#include <array>
#include <cstdint>
#include <optional>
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
    double ErrorMeasure = 0.0;
    bool Failed = true;
    std::int32_t LineWidth = 1;
    double Coef[kMaxBasisFunctions] = {};
    TFormulaCode Funcs[kMaxBasisFunctions] = {};
    std::string Texts[kMaxBasisFunctions];
};

// Gives the record the basis functions texts (CP1251), compiled, and their count: FuncCount
// becomes texts.size(), at most kMaxBasisFunctions of them. A text that does not compile says
// so at the next fit. The rows beyond the count keep what they held.
void SetBasis(TFunctionRecord& record, const std::vector<std::string>& texts);

// How well a fitted record's coefficients are determined by its series.
struct TFitStatistics {
    std::int32_t Points = 0;    // n: the defined cells of the series, all of them used
    std::int32_t Functions = 0; // p: the basis functions in use
    // R² is measured about the mean of y when some basis function is constant over the
    // points, so that the fit can represent a constant; about zero otherwise.
    bool Centred = false;
    // s·sqrt((AᵀA)⁻¹ₖₖ) for k < Functions; absent when n = p, or when the inverse cannot be
    // formed in range.
    std::array<std::optional<double>, kMaxBasisFunctions> StandardErrors;
    // s = sqrt(RSS / (n - p)); absent when n = p.
    std::optional<double> ResidualStd;
    // Absent when the sum of squares it is measured against is zero.
    std::optional<double> RSquared;
    // The error measure over the same residuals, equal to what RecordError gives, so that a
    // caller showing both walks the residuals once.
    double ErrorMeasure = 0.0;
};

// Fits the record to its series (Series) of the table: sets Failed and Coef, leaves ErrorMeasure.
void FitRecord(TFunctionRecord& record, const TQuorTable& table);
// Fits the record as above and gives the statistics of the fit, as FitStatistics gives them
// afterwards, from the same summing of the normal equations: only the residuals take one more
// walk over the series. False, with stats as FitStatistics leaves them, when it gives none.
bool FitRecord(TFunctionRecord& record, const TQuorTable& table, TFitStatistics& stats);
// The statistics of a fitted record's coefficients over its series, from the normal equations
// of the table as it is now, factorised as FitRecord factorises them. The record is not
// changed. False, with stats all absent and counts 0, when the record failed, is unbound, or
// its normal equations cannot be formed and solved, or n < p, or a residual leaves the double
// range. Values beyond the double range are given as the largest double, as the error
// measure is.
bool FitStatistics(const TFunctionRecord& record, const TQuorTable& table, TFitStatistics& stats);
// The number of different X values among the defined cells of the record's series, counted
// up to FuncCount: below FuncCount, the points cannot tell the functions' coefficients apart
// and a fit that succeeds has coefficients without meaning. 0 for an unbound record.
int DistinctAbscissae(const TFunctionRecord& record, const TQuorTable& table);
// Square root of the sum of squared residuals over the defined points; 0 when failed or
// unbound.
double RecordError(const TFunctionRecord& record, const TQuorTable& table);
// The fitted curve at both ends of a segment; true when both values are defined.
bool RecordSegment(const TFunctionRecord& record, double& ya, double& yb, double xa, double xb);
// The fitted curve over a row of abscissae x[0..n), as it is drawn: joined[i] (i < n - 1)
// exactly when RecordSegment(record, ya, yb, x[i], x[i + 1]) is true, and y[i] then holds
// the ya and y[i + 1] the yb it gives; y elsewhere is unspecified. False, with every joined
// false, when the record cannot be drawn. Allocates nothing.
bool RecordRow(const TFunctionRecord& record, const double* x, int n, double* y, bool* joined);

// Where a record's basis functions first have no value on its series: the first defined cell
// in point order at which a function in use fails, the lowest-numbered one failing there.
struct TBasisFailure {
    int Function = 0; // k of fk
    int Point = 0;    // the point's number, from 1
    double X = 0.0;
    // In Russian, UTF-8: "f2 = x ^ 2 не определена при x = −3: дробная степень
    // отрицательного числа; для целых степеней — x pwr 2".
    std::string Message;
};
// nullopt when every function in use is defined at every defined cell, or the record is bound
// to no series of the table.
std::optional<TBasisFailure> FindBasisFailure(const TFunctionRecord& record,
                                              const TQuorTable& table);

} // namespace ornel
