#pragma once
// The values the fits give, taken out for a spreadsheet or a report: x, every series, and for
// each approximation asked for its fitted value and residual at every point.

#include "approx/Approximation.h"
#include "table/TextTable.h"

#include <string>
#include <vector>

namespace ornel {

// CSV with a header line: "x" (or the x name), one column per series (its name, or
// "Y<param>"), then "F<k> (Y<s>)" and "F<k> остаток" for each of the approximations indexed
// by which. Every point is a row. A cell undefined in a series is an empty field; a fitted
// value is given wherever the approximation is defined at the point's x, its residual (value
// minus fit) where the bound series is defined as well. Numbers as the grid shows them, with
// decimalSeparator ('.' or ','); fields separated by fieldSeparator, by default ',' after a
// decimal point and ';' after a decimal comma; a name holding the separator or a quote is
// quoted as CSV quotes.
std::string WriteResultsText(const TQuorTable& table,
                             const std::vector<TFunctionRecord>& approximations,
                             const std::vector<int>& which, const TColumnNames& names,
                             char decimalSeparator, char fieldSeparator = 0);

// The approximations a results export takes: the drawn ones (fitted, bound, curve shown).
std::vector<int> DrawnApproximations(const std::vector<TFunctionRecord>& approximations);

} // namespace ornel
