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

// Sums the normal equations AᵀA c = Aᵀy over the defined cells of the bound series into
// normal and right (m by m and m), calling onPoint(y, phi) at each cell summed. False when a
// basis function cannot be evaluated at a defined cell or a sum leaves the double range.
template <typename OnPoint>
bool SumNormalEquations(TFunctionRecord& record, const TQuorTable& table, TMatrix& normal,
                        TVector& right, OnPoint onPoint) {
    const int m = record.FuncCount;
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
                return false;
            }
        }
        onPoint(y, static_cast<const double*>(phi));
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
            return false;
        }
        right[k] = rhs[k];
        for (int l = k; l < m; ++l) {
            normal[k][l] = sums[k][l];
            normal[l][k] = sums[k][l];
        }
    }
    return true;
}

// A sum of squares kept as scale²·sum, every term divided by the largest magnitude met so
// far, so that it stays in range whatever the terms and whatever the width of long double.
struct TScaledSquares {
    long double scale = 0.0L;
    long double sum = 0.0L;

    void Add(long double v) {
        const long double a = std::fabs(v);
        if (a == 0.0L) {
            return;
        }
        if (a > scale) {
            const long double r = scale / a;
            sum = sum * r * r + 1.0L;
            scale = a;
        } else {
            const long double r = a / scale;
            sum = r * r + sum;
        }
    }
};

// A statistic as a double: beyond the range it is the largest (or lowest) double, as the
// error measure is.
double InRange(long double v) {
    constexpr long double top = std::numeric_limits<double>::max();
    return static_cast<double>(std::clamp(v, -top, top));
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

    if (!SumNormalEquations(record, table, normal, right, [](double, const double*) {})) {
        MarkFailed(record);
        return;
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

bool FitStatistics(TFunctionRecord& record, const TQuorTable& table, TFitStatistics& stats) {
    stats = TFitStatistics{};
    if (record.Failed || record.Series == -1 || !ValidFuncCount(record)) {
        return false;
    }
    const int m = record.FuncCount;
    TMatrix normal;
    TVector right;
    NewMatrix(normal, m, m);
    NewVector(right, m);

    // While the normal equations are summed: the count of points, which basis functions keep
    // their first value at every point, the running mean of y and the uncentred sum of
    // squares. The mean is updated with halved terms so that no difference leaves the range.
    int n = 0;
    double first[kMaxBasisFunctions] = {};
    bool constant[kMaxBasisFunctions];
    std::fill(std::begin(constant), std::end(constant), true);
    long double mean = 0.0L;
    TScaledSquares squares;
    const bool summed =
        SumNormalEquations(record, table, normal, right, [&](double y, const double* phi) {
            ++n;
            for (int k = 0; k < m; ++k) {
                if (n == 1) {
                    first[k] = phi[k];
                } else if (phi[k] != first[k]) {
                    constant[k] = false;
                }
            }
            const long double half = static_cast<long double>(y) / 2;
            mean = (half - mean / 2) / n * 2 + mean;
            squares.Add(y);
        });
    if (!summed || n < m) {
        return false;
    }

    TVector inverse;
    bool inverted = false;
    try {
        inverted = InverseDiagonal(normal, inverse);
        if (!inverted) {
            return false;
        }
    } catch (const TFloatingPointFault&) {
        // The elimination stayed in range, a column of the inverse did not: only the standard
        // errors are missing.
    }

    const int column = record.Series + 1;
    TScaledSquares residuals;
    double plain = 0.0; // summed exactly as RecordError sums, for the same result
    if (!ForEachResidual(record, table, column, [&](double r) {
            residuals.Add(r);
            plain = r * r + plain;
        })) {
        return false;
    }
    stats.ErrorMeasure = std::isfinite(plain) ? std::sqrt(plain) : RecordError(record, table);

    stats.Points = n;
    stats.Functions = m;
    stats.Centred = std::find(constant, constant + m, true) != constant + m;
    TScaledSquares total = squares;
    if (stats.Centred) {
        // The deviations from the mean, halved, and the scale doubled back afterwards.
        total = TScaledSquares{};
        for (int i = 1; i <= table.PointCount; ++i) {
            double x = 0.0;
            double y = 0.0;
            if (DefinedCell(table, i, column, x, y)) {
                total.Add(static_cast<long double>(y) / 2 - mean / 2);
            }
        }
        total.scale *= 2;
    }
    if (total.scale > 0.0L) {
        const long double ratio = residuals.scale / total.scale;
        stats.RSquared = InRange(1.0L - ratio * ratio * (residuals.sum / total.sum));
    }

    if (n > m) {
        // s² = RSS / (n - p), kept as scale²·variance.
        const long double variance = residuals.sum / (n - m);
        stats.ResidualStd = InRange(residuals.scale * std::sqrt(variance));
        for (int k = 0; k < m && inverted; ++k) {
            const long double d = inverse[static_cast<std::size_t>(k)];
            if (d >= 0.0L) {
                stats.StandardErrors[static_cast<std::size_t>(k)] =
                    InRange(residuals.scale * std::sqrt(variance * d));
            }
        }
    }
    return true;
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
