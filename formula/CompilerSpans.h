#pragma once
// The compiler with a record of where each code token comes from. Internal to the formula
// library.

#include "formula/Formula.h"

#include <cstddef>

namespace ornel::formula_internal {

// Bytes [Begin, End) of the text that produced a code token: the literal, the variable, the
// operator or the function name.
struct TSourceSpan {
    std::size_t Begin = 0;
    std::size_t End = 0;
};

// CompileFormula, with spans[i] set for each token i < code.Count.
void CompileFormulaWithSpans(TFormulaCode& code, std::string_view text,
                             TSourceSpan (&spans)[kMaxFormulaTokens]);

} // namespace ornel::formula_internal
