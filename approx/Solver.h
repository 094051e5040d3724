#pragma once
// Dense linear solver for the normal equations: Gaussian elimination with complete pivoting.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ornel {

using TVector = std::vector<double>;
using TMatrix = std::vector<TVector>;
using TVectorInt = std::vector<std::int32_t>;

// Raised when an operation overflows, divides by zero or is invalid during a solve.
class TFloatingPointFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void NewMatrix(TMatrix& m, int columns, int rows);
void NewVector(TVector& v, int n);

// Solves a*x = b. False with x untouched for a malformed system; false with x all zeros when
// the determinant is exactly 0. det receives the determinant (extended precision).
// Throws TFloatingPointFault on an overflow or division fault.
bool SolveSystem(const TMatrix& a, const TVector& b, TVector& x, long double& det);

// The diagonal of a's inverse, through the same elimination as SolveSystem: element k is the
// k-th element of the solution of a*z = e_k. False with diagonal untouched for a malformed or
// singular system. Throws TFloatingPointFault on an overflow or division fault.
bool InverseDiagonal(const TMatrix& a, TVector& diagonal);

} // namespace ornel
