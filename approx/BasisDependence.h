#pragma once
// Why the normal equations of a record have no solution, in words for the person fitting: the
// series has no points, fewer points with different X than functions, or one basis function
// is, at the series' points, a combination of the ones before it.

#include "approx/Approximation.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ornel {

class TQuorTable;

struct TBasisDependence {
    enum class TKind {
        NoPoints,    // the series has no defined cell
        FewPoints,   // fewer different X among its cells than functions in use
        Dependent,   // Function = Σ Combination over the points (all zero: the function is 0)
        Unexplained, // the functions are independent as far as can be told
    };
    TKind Kind = TKind::Unexplained;
    int Points = 0;                                  // the different X among the defined cells
    int Function = -1;                               // k of fk, for Dependent
    std::vector<std::pair<int, double>> Combination; // (j, c): c·fj, j < Function, c != 0
    // In Russian, UTF-8: "Система уравнений вырождена: в точках ряда Y1 f2 = 2*x выражается
    // через другие функции: f2 = 2·f1. ..."
    std::string Message;
};

// For a record bound to a series of the table whose functions in use all have values at every
// defined cell; nullopt when it is unbound or a function has no value at a cell (the failure at
// a point explains that fit). Looks at the functions as the fit does, in order f0, f1, ....
std::optional<TBasisDependence> FindBasisDependence(const TFunctionRecord& record,
                                                    const TQuorTable& table);

} // namespace ornel
