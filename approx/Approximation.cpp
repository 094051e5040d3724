#include "approx/Approximation.h"

#include "approx/Solver.h"
#include "formula/CpuFeatures.h"
#include "formula/FormulaCheck.h"
#include "table/QuorTable.h"
#include "table/TextEncoding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace ornel {

namespace {

void MarkFailed(TFunctionRecord& record) {
    record.Failed = true;
    std::fill(std::begin(record.Coef), std::end(record.Coef), 0.0);
}

bool ValidFuncCount(const TFunctionRecord& record) {
    return record.FuncCount >= 1 && record.FuncCount <= kMaxBasisFunctions;
}

// The walks over a series go kBlock defined cells at a time, so that each basis function
// runs once over a block of abscissae; the blocks live on the stack.
constexpr int kBlock = 256;

struct TCellBlock {
    double X[kBlock];
    double Y[kBlock]; // the aggregates
    int Count = 0;
};

// Calls visit(block) for the defined cells of column in point order, kBlock at a time (the
// last block may be shorter, none is empty); stops at the first visit that returns false,
// and returns false then. The one place the walks read the table.
template <typename Visit> bool ForEachCellBlock(const TQuorTable& table, int column, Visit visit) {
    TCellBlock block;
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!table.IsDefined(i, column)) {
            continue;
        }
        block.X[block.Count] = table.GetX(i);
        block.Y[block.Count] = table.GetValue(i, column);
        if (++block.Count == kBlock) {
            if (!visit(static_cast<const TCellBlock&>(block))) {
                return false;
            }
            block.Count = 0;
        }
    }
    return block.Count == 0 || visit(static_cast<const TCellBlock&>(block));
}

// The basis functions of a record over one block of abscissae: Phi[k][i] is function k at
// x[i] alone, Defined[i] whether every function is defined there.
struct TBasisBlock {
    double Phi[kMaxBasisFunctions][kBlock];
    bool Defined[kBlock];

    void Evaluate(const TFunctionRecord& record, const double* x, int n) {
        std::fill(Defined, Defined + n, true);
        bool defined[kBlock];
        for (int k = 0; k < record.FuncCount; ++k) {
            EvaluateFormulaBlock(record.Funcs[k], x, n, Phi[k], defined);
            for (int i = 0; i < n; ++i) {
                Defined[i] = Defined[i] && defined[i];
            }
        }
    }

    bool AllDefined(int n) const { return std::find(Defined, Defined + n, false) == Defined + n; }

    // The residual at x[i] where every function is defined: the fitted value, its terms added
    // in the order of the basis, less y. False when the fitted value or the residual leaves
    // the double range; an infinity stays infinite or turns into NaN in later additions, so
    // one test at the end catches an overflow at any term.
    bool Residual(const TFunctionRecord& record, int i, double y, double& residual) const {
        double fitted = 0.0;
        for (int k = 0; k < record.FuncCount; ++k) {
            fitted = Phi[k][i] * record.Coef[k] + fitted;
        }
        residual = fitted - y;
        return std::isfinite(fitted) && std::isfinite(residual);
    }
};

// The error measure of a fit whose residuals are beyond the double range.
constexpr double kBeyondRange = std::numeric_limits<double>::max();

enum class TCurveOutcome { Defined, Undefined, Overflow };

// The fitted pair at xa and xb. Undefined when a basis function fails to evaluate (ya and yb
// keep the partial sums); Overflow when a sum leaves the double range. Allocates nothing: it
// runs once per pixel column of every drawn curve.
TCurveOutcome EvaluateCurve(const TFunctionRecord& record, double& ya, double& yb, double xa,
                            double xb) {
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
bool ForEachResidual(const TFunctionRecord& record, const TQuorTable& table, int column,
                     Visit visit) {
    TBasisBlock basis;
    return ForEachCellBlock(table, column, [&](const TCellBlock& cells) {
        basis.Evaluate(record, cells.X, cells.Count);
        for (int i = 0; i < cells.Count; ++i) {
            double residual = 0.0;
            if (!basis.Defined[i]) {
                continue;
            }
            if (!basis.Residual(record, i, cells.Y[i], residual)) {
                return false;
            }
            visit(residual);
        }
        return true;
    });
}

// The error measure again, for when the plain sum of squares has left the double range: each
// residual is divided by the largest one before squaring.
double ScaledError(const TFunctionRecord& record, const TQuorTable& table, int column) {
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

using TNormalSums = double[kMaxBasisFunctions][kMaxBasisFunctions];
using TRightSums = double[kMaxBasisFunctions];

// Four doubles side by side; element-wise operations round exactly as the scalar ones do, so
// a sum kept in a lane is bit for bit the scalar sum. One register with AVX, two without.
typedef double TQuad __attribute__((vector_size(32)));
constexpr int kQuad = 4;

// Adds one block's terms to the sums, point by point, so each sum still takes its terms in
// point order. Row k of the matrix is summed four elements at a time from the quad that holds
// element (k, k); the elements left of the diagonal in that quad are summed and dropped. The
// count of functions is known at compile time, so the loops unroll and the sums stay in
// locals that nothing else can alias.
// GCC 12 takes the lane-by-lane construction of phi below for a read of the array it fills.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <int M>
[[gnu::always_inline]] inline void AccumulateBlockOf(const TBasisBlock& basis,
                                                     const TCellBlock& cells, TNormalSums& sums,
                                                     TRightSums& rhs) {
    constexpr int Q = (M + kQuad - 1) / kQuad;
    TQuad s[M][Q] = {};
    TQuad r[Q] = {};
#pragma GCC unroll 16
    for (int k = 0; k < M; ++k) {
#pragma GCC unroll 16
        for (int l = k; l < M; ++l) {
            s[k][l / kQuad][l % kQuad] = sums[k][l];
        }
        r[k / kQuad][k % kQuad] = rhs[k];
    }
    for (int i = 0; i < cells.Count; ++i) {
        TQuad phi[Q] = {};
#pragma GCC unroll 16
        for (int q = 0; q < Q; ++q) {
            const auto at = [&](int l) { return l < M ? basis.Phi[l][i] : 0.0; };
            const int l = q * kQuad;
            phi[q] = TQuad{at(l), at(l + 1), at(l + 2), at(l + 3)};
        }
        const double y = cells.Y[i];
#pragma GCC unroll 16
        for (int q = 0; q < Q; ++q) {
            r[q] = y * phi[q] + r[q];
        }
#pragma GCC unroll 16
        for (int k = 0; k < M; ++k) {
            const double pk = phi[k / kQuad][k % kQuad];
#pragma GCC unroll 16
            for (int q = k / kQuad; q < Q; ++q) {
                s[k][q] = pk * phi[q] + s[k][q];
            }
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < M; ++k) {
#pragma GCC unroll 16
        for (int l = k; l < M; ++l) {
            sums[k][l] = s[k][l / kQuad][l % kQuad];
        }
        rhs[k] = r[k / kQuad][k % kQuad];
    }
}

#pragma GCC diagnostic pop

template <int... M>
[[gnu::always_inline]] inline void
AccumulateBlockFor(int m, std::integer_sequence<int, M...>, const TBasisBlock& basis,
                   const TCellBlock& cells, TNormalSums& sums, TRightSums& rhs) {
    // m is 1..kMaxBasisFunctions: exactly one instance runs.
    ((m == M + 1 ? AccumulateBlockOf<M + 1>(basis, cells, sums, rhs) : void()), ...);
}

// The accumulation built twice, with AVX registers where the processor has them and without;
// the results are the same, the choice is made per block.
ORNEL_TARGET_AVX void AccumulateBlockWithAvx(int m, const TBasisBlock& basis,
                                             const TCellBlock& cells, TNormalSums& sums,
                                             TRightSums& rhs) {
    AccumulateBlockFor(m, std::make_integer_sequence<int, kMaxBasisFunctions>{}, basis, cells, sums,
                       rhs);
}

void AccumulateBlock(int m, const TBasisBlock& basis, const TCellBlock& cells, TNormalSums& sums,
                     TRightSums& rhs) {
    if (HasAvx()) {
        AccumulateBlockWithAvx(m, basis, cells, sums, rhs);
        return;
    }
    AccumulateBlockFor(m, std::make_integer_sequence<int, kMaxBasisFunctions>{}, basis, cells, sums,
                       rhs);
}

// Sums the normal equations AᵀA c = Aᵀy over the defined cells of the bound series into
// normal and right (m by m and m), calling onPoint(cells, basis, i) at each cell summed.
// False when a basis function cannot be evaluated at a defined cell or a sum leaves the
// double range.
template <typename OnPoint>
bool SumNormalEquations(const TFunctionRecord& record, const TQuorTable& table, TMatrix& normal,
                        TVector& right, OnPoint onPoint) {
    const int m = record.FuncCount;
    // The sums live in fixed local arrays while the points are read; they are copied into the
    // solver's matrix afterwards. Each element's running sum takes its terms in point order,
    // whatever the blocks.
    TNormalSums sums = {};
    TRightSums rhs = {};
    TBasisBlock basis;
    const int column = record.Series + 1;
    const bool evaluated = ForEachCellBlock(table, column, [&](const TCellBlock& cells) {
        basis.Evaluate(record, cells.X, cells.Count);
        if (!basis.AllDefined(cells.Count)) {
            return false;
        }
        for (int i = 0; i < cells.Count; ++i) {
            onPoint(cells, static_cast<const TBasisBlock&>(basis), i);
        }
        AccumulateBlock(m, basis, cells, sums, rhs);
        return true;
    });
    if (!evaluated) {
        return false;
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

void SetBasis(TFunctionRecord& record, const std::vector<std::string>& texts) {
    record.FuncCount = static_cast<std::int32_t>(texts.size());
    const std::size_t count = std::min(texts.size(), static_cast<std::size_t>(kMaxBasisFunctions));
    for (std::size_t k = 0; k < count; ++k) {
        record.Texts[k] = texts[k];
        CompileFormula(record.Funcs[k], record.Texts[k]);
    }
}

namespace {

// Fits the record, calling onPoint(cells, basis, i) at each point as the normal equations are
// summed; normal keeps the summed matrix. True when the record is fitted (not Failed).
template <typename OnPoint>
bool FitWith(TFunctionRecord& record, const TQuorTable& table, TMatrix& normal, OnPoint onPoint) {
    if (record.Series == -1) {
        return false;
    }
    // The coefficient and basis arrays hold ten entries; any other count cannot be fitted.
    if (!ValidFuncCount(record)) {
        MarkFailed(record);
        return false;
    }
    const int m = record.FuncCount;
    TVector right;
    TVector solution;
    NewMatrix(normal, m, m);
    NewVector(right, m);
    NewVector(solution, m);
    record.Failed = false;

    if (!SumNormalEquations(record, table, normal, right, onPoint)) {
        MarkFailed(record);
        return false;
    }

    long double det = 0.0L;
    if (SolveSystem(normal, right, solution, det) != TSolveStatus::Solved) {
        MarkFailed(record);
        return false;
    }
    for (int k = 0; k < kMaxBasisFunctions; ++k) {
        record.Coef[k] = k < m ? solution[k] : 0.0;
    }
    return true;
}

// What the statistics take from the pass that sums the normal equations: the count of
// points, which basis functions keep their first value at every point, the running mean of y
// and the uncentred sum of squares. The mean is updated with halved terms so that no
// difference leaves the range.
struct TSeriesSums {
    int Points = 0;
    double First[kMaxBasisFunctions] = {};
    bool Constant[kMaxBasisFunctions] = {true, true, true, true, true,
                                         true, true, true, true, true};
    long double Mean = 0.0L;
    TScaledSquares Squares;

    void Add(int m, const TCellBlock& cells, const TBasisBlock& basis, int i) {
        ++Points;
        for (int k = 0; k < m; ++k) {
            if (Points == 1) {
                First[k] = basis.Phi[k][i];
            } else if (basis.Phi[k][i] != First[k]) {
                Constant[k] = false;
            }
        }
        const double y = cells.Y[i];
        const long double half = static_cast<long double>(y) / 2;
        Mean = (half - Mean / 2) / Points * 2 + Mean;
        Squares.Add(y);
    }
};
static_assert(kMaxBasisFunctions == 10, "TSeriesSums::Constant starts all true");

// The residuals of a fitted record, taken in point order as RecordError takes them; InRange
// turns false at the first fitted value or residual beyond the double range.
struct TResidualSums {
    TScaledSquares Squares;
    double Plain = 0.0; // summed exactly as RecordError sums, for the same result
    bool InRange = true;

    void Add(const TFunctionRecord& record, const TBasisBlock& basis, int i, double y) {
        double r = 0.0;
        if (InRange && basis.Residual(record, i, y, r)) {
            Squares.Add(r);
            Plain = r * r + Plain;
        } else {
            InRange = false;
        }
    }
};

// The statistics of the fitted record from the sums of the pass that summed its normal
// equations (normal, the matrix summed, and series). That pass gives the residuals too when
// the coefficients were known before it (summed); otherwise they are taken here, in one more
// walk over the series that takes the deviations from the mean with them.
bool MeasureFit(const TFunctionRecord& record, const TQuorTable& table, const TMatrix& normal,
                const TSeriesSums& series, const TResidualSums* summed, TFitStatistics& stats) {
    const int m = record.FuncCount;
    const int n = series.Points;
    if (n < m) {
        return false;
    }

    TVector inverse;
    const TSolveStatus inversion = InverseDiagonal(normal, inverse);
    // An Overflow may come from a column of the inverse after the elimination (the fit's own)
    // stayed in range: then only the standard errors are missing.
    if (inversion == TSolveStatus::Singular || inversion == TSolveStatus::Malformed) {
        return false;
    }
    const bool inverted = inversion == TSolveStatus::Solved;

    const bool centred =
        std::find(series.Constant, series.Constant + m, true) != series.Constant + m;
    const long double mean = series.Mean;
    const int column = record.Series + 1;
    TScaledSquares deviations; // halved, the scale doubled back afterwards
    TResidualSums walked;
    if (!summed) {
        TBasisBlock basis;
        ForEachCellBlock(table, column, [&](const TCellBlock& cells) {
            basis.Evaluate(record, cells.X, cells.Count);
            for (int i = 0; i < cells.Count && walked.InRange; ++i) {
                walked.Add(record, basis, i, cells.Y[i]);
                if (centred) {
                    deviations.Add(static_cast<long double>(cells.Y[i]) / 2 - mean / 2);
                }
            }
            return walked.InRange;
        });
        summed = &walked;
    } else if (summed->InRange && centred) {
        ForEachCellBlock(table, column, [&](const TCellBlock& cells) {
            for (int i = 0; i < cells.Count; ++i) {
                deviations.Add(static_cast<long double>(cells.Y[i]) / 2 - mean / 2);
            }
            return true;
        });
    }
    if (!summed->InRange) {
        return false;
    }
    const TScaledSquares& residuals = summed->Squares;
    stats.ErrorMeasure =
        std::isfinite(summed->Plain) ? std::sqrt(summed->Plain) : RecordError(record, table);

    stats.Points = n;
    stats.Functions = m;
    stats.Centred = centred;
    TScaledSquares total = series.Squares;
    if (centred) {
        total = deviations;
        total.scale *= 2;
    }
    if (total.scale > 0.0L) {
        const long double ratio = residuals.scale / total.scale;
        double r2 = InRange(1.0L - ratio * ratio * (residuals.sum / total.sum));
        // Both sums of n terms carry a relative rounding of up to about n·ε each, so an R²
        // within 2n·ε of 0 is 0: a constant fitted to data shows 0, not -2.2E-16.
        if (std::fabs(r2) < 2.0 * n * std::numeric_limits<double>::epsilon()) {
            r2 = 0.0;
        }
        stats.RSquared = r2;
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

} // namespace

void FitRecord(TFunctionRecord& record, const TQuorTable& table) {
    TMatrix normal;
    FitWith(record, table, normal, [](const TCellBlock&, const TBasisBlock&, int) {});
}

bool FitRecord(TFunctionRecord& record, const TQuorTable& table, TFitStatistics& stats) {
    stats = TFitStatistics{};
    TMatrix normal;
    TSeriesSums series;
    const int m = record.FuncCount;
    if (!FitWith(record, table, normal,
                 [&](const TCellBlock& cells, const TBasisBlock& basis, int i) {
                     series.Add(m, cells, basis, i);
                 })) {
        return false;
    }
    if (!MeasureFit(record, table, normal, series, nullptr, stats)) {
        stats = TFitStatistics{};
        return false;
    }
    return true;
}

int DistinctAbscissae(const TFunctionRecord& record, const TQuorTable& table) {
    if (record.Series < 0 || record.Series >= table.SeriesCount) {
        return 0;
    }
    const int limit = std::clamp(record.FuncCount, 1, kMaxBasisFunctions);
    double seen[kMaxBasisFunctions];
    int count = 0;
    for (int i = 1; i <= table.PointCount && count < limit; ++i) {
        if (!table.IsDefined(i, record.Series + 1)) {
            continue;
        }
        const double x = table.GetX(i);
        if (std::find(seen, seen + count, x) == seen + count) {
            seen[count++] = x;
        }
    }
    return count;
}

bool FitStatistics(const TFunctionRecord& record, const TQuorTable& table, TFitStatistics& stats) {
    stats = TFitStatistics{};
    if (record.Failed || record.Series == -1 || !ValidFuncCount(record)) {
        return false;
    }
    const int m = record.FuncCount;
    TMatrix normal;
    TVector right;
    NewMatrix(normal, m, m);
    NewVector(right, m);
    // The coefficients are known: the residuals come from the same evaluations of the basis.
    TSeriesSums series;
    TResidualSums residuals;
    if (!SumNormalEquations(record, table, normal, right,
                            [&](const TCellBlock& cells, const TBasisBlock& basis, int i) {
                                series.Add(m, cells, basis, i);
                                residuals.Add(record, basis, i, cells.Y[i]);
                            })) {
        return false;
    }
    if (!MeasureFit(record, table, normal, series, &residuals, stats)) {
        stats = TFitStatistics{};
        return false;
    }
    return true;
}

// The measure is the square root of the plain sum of squared residuals, summed in point
// order. It is never infinite or NaN: when that sum leaves the double range the measure is
// recomputed with scaled residuals, and a measure that itself exceeds the range, or a fitted
// value that overflows at a defined point, gives the largest double.
double RecordError(const TFunctionRecord& record, const TQuorTable& table) {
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
bool RecordSegment(const TFunctionRecord& record, double& ya, double& yb, double xa, double xb) {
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

// The row is taken kBlock abscissae at a time, neighbouring pieces sharing one abscissa so
// that every pair lies in one piece; the shared value is computed twice, identically.
bool RecordRow(const TFunctionRecord& record, const double* x, int n, double* y, bool* joined) {
    if (n > 1) {
        std::fill(joined, joined + n - 1, false);
    }
    if (record.Failed || !ValidFuncCount(record) || n < 1) {
        return false;
    }
    for (int start = 0;;) {
        const int count = std::min(kBlock, n - start);
        double* sum = y + start;
        bool* pairs = joined + start;
        std::fill(sum, sum + count, 0.0);
        std::fill(pairs, pairs + count - 1, true);
        double values[kBlock];
        bool defined[kBlock];
        bool linked[kBlock];
        for (int k = 0; k < record.FuncCount; ++k) {
            EvaluateFormulaRow(record.Funcs[k], x + start, count, values, defined, linked);
            for (int i = 0; i < count; ++i) {
                sum[i] = values[i] * record.Coef[k] + sum[i];
            }
            for (int i = 0; i + 1 < count; ++i) {
                pairs[i] = pairs[i] && linked[i];
            }
        }
        // The sums are those of RecordSegment at both ends of every joined pair; a sum beyond
        // the double range is a gap there too.
        for (int i = 0; i + 1 < count; ++i) {
            pairs[i] = pairs[i] && std::isfinite(sum[i]) && std::isfinite(sum[i + 1]);
        }
        if (start + count >= n) {
            return true;
        }
        start += count - 1;
    }
}

std::optional<TBasisFailure> FindBasisFailure(const TFunctionRecord& record,
                                              const TQuorTable& table) {
    const int column = record.Series + 1;
    if (record.Series < 0 || column > table.SeriesCount || !ValidFuncCount(record))
        return std::nullopt;
    const int m = record.FuncCount;
    for (int i = 1; i <= table.PointCount; ++i) {
        if (!table.IsDefined(i, column))
            continue;
        const double x = table.GetX(i);
        for (int k = 0; k < m; ++k) {
            double value1 = 0.0, value2 = 0.0;
            if (EvaluateFormula(record.Funcs[k], value1, value2, x, x, 0.0, 0.0))
                continue;
            const std::string text = Cp1251ToUtf8(record.Texts[k]);
            const std::string reason = ExplainFormulaFailure(text, x, record.Funcs[k].Var(kVarN).A)
                                           .value_or("значение не определено");
            return TBasisFailure{k, i, x,
                                 "f" + std::to_string(k) + " = " + ShortenedForMessage(text) +
                                     " не определена при x = " + NumberInMessage(x) + ": " +
                                     reason};
        }
    }
    return std::nullopt;
}

} // namespace ornel
