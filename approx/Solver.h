#pragma once
// Dense linear solver for the normal equations: Gaussian elimination with complete pivoting.

#include <cstdint>
#include <vector>

namespace ornel {

using TVector = std::vector<double>;
using TMatrix = std::vector<TVector>;
using TVectorInt = std::vector<std::int32_t>;

// How a solve ended. The caller decides what each means to it: a fit fails on any but Solved,
// its statistics lose only the standard errors on an Overflow of the inverse.
enum class TSolveStatus {
    Solved,
    // A pivot search met only zeros, or the determinant is 0.
    Singular,
    // A value left the double range (or was not a number) during the elimination or the
    // substitution: an overflow, or a quotient by a pivot too small to divide by.
    Overflow,
    // Not a square system with a right side of its size.
    Malformed,
};

void NewMatrix(TMatrix& m, int columns, int rows);
void NewVector(TVector& v, int n);

// Solves a*x = b; never throws. Solved: x holds the solution and det the determinant (extended
// precision). Malformed: x and det untouched. Singular: x all zeros, det 0. Overflow: x all
// zeros; det is the determinant when only the substitution left the range, untouched when
// the elimination did.
TSolveStatus SolveSystem(const TMatrix& a, const TVector& b, TVector& x, long double& det);

// The diagonal of a's inverse, through the same elimination as SolveSystem: element k is the
// k-th element of the solution of a*z = e_k; never throws. On anything but Solved the
// diagonal is left untouched.
TSolveStatus InverseDiagonal(const TMatrix& a, TVector& diagonal);

} // namespace ornel
