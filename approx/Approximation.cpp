#include "approx/Approximation.h"

#include "approx/Solver.h"
#include "table/QuorTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace ornel {

namespace {

void MarkFailed(TFunctionRecord& record) {
    record.Failed = true;
    std::fill(std::begin(record.Coef), std::end(record.Coef), 0.0);
}

bool ValidFuncCount(const TFunctionRecord& record) {
    return record.FuncCount >= 1 && record.FuncCount <= kMaxBasisFunctions;
}

// Reads point i's X and the aggregate of its cell in column straight from the table's lines
// (no copy); false when the cell is undefined or outside the table.
bool DefinedCell(const TQuorTable& table, int point, int column, double& x, double& y) {
    const TDataLine& cell = table.LineAt(point, column);
    if (cell.size() < 2) {
        return false;
    }
    x = table.GetX(point);
    y = cell[0];
    return true;
}

// The error measure of a fit whose residuals are beyond the double range.
constexpr double kBeyondRange = std::numeric_limits<double>::max();

enum class TCurveOutcome { Defined, Undefined, Overflow };

// The fitted pair at xa and xb. Undefined when a basis function fails to evaluate (ya and yb
// keep the partial sums); Overflow when a sum leaves the double range. Allocates nothing: it
// runs once per pixel column of every drawn curve.
TCurveOutcome EvaluateCurve(TFunctionRecord& record, double& ya, double& yb, double xa, double xb) {
    ya = 0.0;
    yb = 0.0;
    for (int k = 0; k < record.FuncCount; ++k) {
        double phiA = 0.0;
        double phiB = 0.0;
        if (!EvaluateFormula(record.Funcs[k], phiA, phiB, xa, xb, 0.0, 0.0)) {
            return TCurveOutcome::Undefined;
        }
        ya = phiA * record.Coef[k] + ya;
        yb = phiB * record.Coef[k] + yb;
    }
    // An infinity stays infinite or turns into NaN in later additions, so one test at the end
    // catches an overflow at any term.
    if (!std::isfinite(ya) || !std::isfinite(yb)) {
        return TCurveOutcome::Overflow;
    }
    return TCurveOutcome::Defined;
}

// Calls visit(residual) for every defined point of the bound series, in point order, skipping
// points where the curve is undefined. False when a fitted value or a residual leaves the
// double range.
template <typename Visit>
bool ForEachResidual(TFunctionRecord& record, const TQuorTable& table, int column, Visit visit) {
    for (int i = 1; i <= table.PointCount; ++i) {
        double x = 0.0;
        double y = 0.0;
        double ya = 0.0;
        double yb = 0.0;
        if (!DefinedCell(table, i, column, x, y)) {
            continue;
        }
        const TCurveOutcome outcome = EvaluateCurve(record, ya, yb, x, x);
        if (outcome == TCurveOutcome::Undefined) {
            continue;
        }
        const double residual = yb - y;
        if (outcome == TCurveOutcome::Overflow || !std::isfinite(residual)) {
            return false;
        }
        visit(residual);
    }
    return true;
}

// The error measure again, for when the plain sum of squares has left the double range: each
// residual is divided by the largest one before squaring.
double ScaledError(TFunctionRecord& record, const TQuorTable& table, int column) {
    double scale = 0.0;
    if (!ForEachResidual(record, table, column,
                         [&](double r) { scale = std::max(scale, std::fabs(r)); })) {
        return kBeyondRange;
    }
    if (scale == 0.0) {
        return 0.0;
    }
    double sum = 0.0;
    ForEachResidual(record, table, column, [&](double r) {
        const double scaled = r / scale;
        sum = scaled * scaled + sum;
    });
    const double error = scale * std::sqrt(sum);
    return std::isfinite(error) ? error : kBeyondRange;
}

} // namespace

void FitRecord(TFunctionRecord& record, const TQuorTable& table) {
    if (record.Series == -1) {
        return;
    }
    // The coefficient and basis arrays hold ten entries; any other count cannot be fitted.
    if (!ValidFuncCount(record)) {
        MarkFailed(record);
        return;
    }
    const int m = record.FuncCount;
    TMatrix normal;
    TVector right;
    TVector solution;
    NewMatrix(normal, m, m);
    NewVector(right, m);
    NewVector(solution, m);
    record.Failed = false;

    // The sums live in fixed local arrays while the points are read; they are copied into the
    // solver's matrix afterwards. Each element's running sum is the same either way.
    double sums[kMaxBasisFunctions][kMaxBasisFunctions] = {};
    double rhs[kMaxBasisFunctions] = {};
    double phi[kMaxBasisFunctions];
    const int column = record.Series + 1;
    for (int i = 1; i <= table.PointCount; ++i) {
        double x = 0.0;
        double y = 0.0;
        if (!DefinedCell(table, i, column, x, y)) {
            continue;
        }
        for (int k = 0; k < m; ++k) {
            double unused = 0.0;
            if (!EvaluateFormula(record.Funcs[k], phi[k], unused, x, x, 0.0, 0.0)) {
                MarkFailed(record);
                return;
            }
        }
        for (int k = 0; k < m; ++k) {
            rhs[k] = y * phi[k] + rhs[k];
        }
        for (int k = 0; k < m; ++k) {
            for (int l = k; l < m; ++l) {
                sums[k][l] = phi[k] * phi[l] + sums[k][l];
            }
        }
    }

    // A product or sum beyond the double range leaves an infinity or NaN that later additions
    // cannot make finite again, so checking the final sums finds a fault at any point.
    for (int k = 0; k < m; ++k) {
        bool finite = std::isfinite(rhs[k]);
        for (int l = k; l < m; ++l) {
            finite = finite && std::isfinite(sums[k][l]);
        }
        if (!finite) {
            MarkFailed(record);
            return;
        }
        right[k] = rhs[k];
        for (int l = k; l < m; ++l) {
            normal[k][l] = sums[k][l];
            normal[l][k] = sums[k][l];
        }
    }

    long double det = 0.0L;
    bool solved = false;
    try {
        solved = SolveSystem(normal, right, solution, det);
    } catch (const TFloatingPointFault&) {
        MarkFailed(record);
        return;
    }
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        record.Coef[k] = k < m ? solution[k] : 0.0;
    }
    if (!solved) {
        MarkFailed(record);
    }
}

// The measure is the square root of the plain sum of squared residuals, summed in point
// order. It is never infinite or NaN: when that sum leaves the double range the measure is
// recomputed with scaled residuals, and a measure that itself exceeds the range, or a fitted
// value that overflows at a defined point, gives the largest double.
double RecordError(TFunctionRecord& record, const TQuorTable& table) {
    if (record.Failed || record.Series == -1 || !ValidFuncCount(record)) {
        return 0.0;
    }
    const int column = record.Series + 1;
    double sum = 0.0;
    if (!ForEachResidual(record, table, column, [&](double r) { sum = r * r + sum; })) {
        return kBeyondRange;
    }
    if (std::isfinite(sum)) {
        return std::sqrt(sum);
    }
    return ScaledError(record, table, column);
}

// A fitted value beyond the double range is refused like an undefined basis function (a gap
// in the curve), but ya and yb are then left as they were instead of holding an infinity; so
// are they when a partial sum overflowed before a later basis function failed.
bool RecordSegment(TFunctionRecord& record, double& ya, double& yb, double xa, double xb) {
    if (record.Failed || !ValidFuncCount(record)) {
        return false;
    }
    double a = ya;
    double b = yb;
    const TCurveOutcome outcome = EvaluateCurve(record, a, b, xa, xb);
    if (outcome == TCurveOutcome::Overflow || !std::isfinite(a) || !std::isfinite(b)) {
        return false;
    }
    ya = a;
    yb = b;
    return outcome == TCurveOutcome::Defined;
}

} // namespace ornel
