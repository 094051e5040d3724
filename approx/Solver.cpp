#include "approx/Solver.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace ornel {

namespace {

// Faults are detected by their results instead of by floating-point traps: an overflow, a
// division by zero or an invalid operation leaves an infinity or a NaN in what was stored,
// and no finite operands produce one otherwise.
//
// Elimination with complete pivoting. On Solved the upper triangle of w is U and its strict
// lower triangle holds the composed elimination transform, so the right side is never
// touched here, and det is the determinant. Singular with det 0 when a pivot search meets
// only zeros or the determinant is 0; Overflow with det untouched.
TSolveStatus Triangulate(const TMatrix& a, TMatrix& w, TVectorInt& pc, long double& det,
                         TVectorInt& pr) {
    const int n = static_cast<int>(a.size());
    for (int i = 0; i < n; ++i) {
        pc[i] = i;
        pr[i] = i;
        for (int j = 0; j < n; ++j) {
            w[i][j] = a[i][j];
        }
    }
    long double sign = 1.0L;

    for (int k = 0; k + 1 < n; ++k) {
        // Row-by-row scan from (k, k); strict comparison keeps the first of equal magnitudes.
        int r = k;
        int c = k;
        double largest = std::fabs(w[k][k]);
        for (int i = k; i < n; ++i) {
            for (int j = k; j < n; ++j) {
                if (std::fabs(w[i][j]) > largest) {
                    largest = std::fabs(w[i][j]);
                    r = i;
                    c = j;
                }
            }
        }
        if (largest == 0.0) {
            det = 0.0L;
            return TSolveStatus::Singular;
        }
        if (c != k) {
            for (int i = 0; i < n; ++i) {
                std::swap(w[i][k], w[i][c]);
            }
            std::swap(pc[k], pc[c]);
            sign = -sign;
        }
        if (r != k) {
            std::swap(w[k], w[r]);
            std::swap(pr[k], pr[r]);
            sign = -sign;
        }

        const long double p = w[k][k];
        for (int i = k + 1; i < n; ++i) {
            const long double f = w[i][k] / p;
            if (!std::isfinite(f)) {
                return TSolveStatus::Overflow;
            }
            for (int j = k + 1; j < n; ++j) {
                w[i][j] = static_cast<double>(w[i][j] - f * w[k][j]);
                if (!std::isfinite(w[i][j])) {
                    return TSolveStatus::Overflow;
                }
            }
            // Composing with the transform rows of the earlier steps.
            for (int j = 0; j < k; ++j) {
                w[i][j] = static_cast<double>(w[i][j] - f * w[k][j]);
                if (!std::isfinite(w[i][j])) {
                    return TSolveStatus::Overflow;
                }
            }
            w[i][k] = static_cast<double>(-f);
        }
    }

    long double d = sign;
    for (int i = 0; i < n; ++i) {
        d *= w[i][i];
    }
    if (!std::isfinite(d)) {
        return TSolveStatus::Overflow;
    }
    det = d;
    return d == 0.0L ? TSolveStatus::Singular : TSolveStatus::Solved;
}

// Solves the triangulated system for the right side b into x. False, with x untouched, when
// an element of the solution leaves the double range.
bool BackSubstitute(const TMatrix& w, TVector& x, const TVector& b, const TVectorInt& pr,
                    const TVectorInt& pc) {
    const int n = static_cast<int>(w.size());
    TVector z(static_cast<std::size_t>(n), 0.0);
    for (int i = n - 1; i >= 0; --i) {
        long double s = b[pr[i]];
        for (int j = 0; j < i; ++j) {
            s = w[i][j] * static_cast<long double>(b[pr[j]]) + s;
        }
        for (int j = i + 1; j < n; ++j) {
            s = s - w[i][j] * static_cast<long double>(z[j]);
        }
        z[i] = static_cast<double>(s / w[i][i]);
        if (!std::isfinite(z[i])) {
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        x[pc[i]] = z[i];
    }
    return true;
}

// Squareness is judged by every row: a shorter or longer later row would be read out of
// bounds.
bool Square(const TMatrix& a) {
    const std::size_t n = a.size();
    if (n == 0) {
        return false;
    }
    for (const TVector& row : a) {
        if (row.size() != n) {
            return false;
        }
    }
    return true;
}

} // namespace

void NewMatrix(TMatrix& m, int columns, int rows) {
    m.assign(static_cast<std::size_t>(rows < 0 ? 0 : rows),
             TVector(static_cast<std::size_t>(columns < 0 ? 0 : columns), 0.0));
}

void NewVector(TVector& v, int n) {
    v.assign(static_cast<std::size_t>(n < 0 ? 0 : n), 0.0);
}

TSolveStatus SolveSystem(const TMatrix& a, const TVector& b, TVector& x, long double& det) {
    const std::size_t n = a.size();
    if (!Square(a) || b.size() != n) {
        return TSolveStatus::Malformed;
    }

    const int size = static_cast<int>(n);
    TMatrix w;
    NewMatrix(w, size, size);
    TVectorInt pc(n, 0);
    TVectorInt pr(n, 0);
    // On a fault or a singular system x keeps these zeros.
    NewVector(x, size);
    const TSolveStatus triangulated = Triangulate(a, w, pc, det, pr);
    if (triangulated != TSolveStatus::Solved) {
        return triangulated;
    }
    // x is written only after every element of the solution has been computed.
    return BackSubstitute(w, x, b, pr, pc) ? TSolveStatus::Solved : TSolveStatus::Overflow;
}

TSolveStatus InverseDiagonal(const TMatrix& a, TVector& diagonal) {
    if (!Square(a)) {
        return TSolveStatus::Malformed;
    }
    const int size = static_cast<int>(a.size());
    TMatrix w;
    NewMatrix(w, size, size);
    TVectorInt pc(a.size(), 0);
    TVectorInt pr(a.size(), 0);
    long double det = 0.0L;
    const TSolveStatus triangulated = Triangulate(a, w, pc, det, pr);
    if (triangulated != TSolveStatus::Solved) {
        return triangulated;
    }
    // One column of the inverse at a time; only its diagonal element is kept. The result is
    // written only once every column has been solved, so a fault leaves diagonal as it was.
    TVector result(a.size(), 0.0);
    TVector unit(a.size(), 0.0);
    TVector column(a.size(), 0.0);
    for (std::size_t k = 0; k < a.size(); ++k) {
        unit[k] = 1.0;
        if (!BackSubstitute(w, column, unit, pr, pc)) {
            return TSolveStatus::Overflow;
        }
        unit[k] = 0.0;
        result[k] = column[k];
    }
    diagonal = result;
    return TSolveStatus::Solved;
}

} // namespace ornel
