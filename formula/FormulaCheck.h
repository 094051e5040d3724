#pragma once
// Explanations of formula texts for the person typing them: what in a text will not be read
// as it was probably meant, and why a formula has no value at a point. Nothing here changes
// how CompileFormula reads a text; the explanations follow its reading.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

enum class TFormulaProblemKind {
    UnknownWord,       // a word that is neither a function nor a variable: it reads as 0
    MissingOperator,   // two operands side by side ("2x"): only the first one counts
    UnbalancedBracket, // a ")" with no "(" cuts the formula off; a "(" never closed
    MissingOperand,    // an operator or a function with nothing to apply to
    MisreadMinus,      // "sin -x", "2*-x": the minus subtracts, after a 0
    BadNumber,         // a number that does not read: the formula has no value anywhere
    TooLong,           // more than the compiled form holds: no value anywhere
};

struct TFormulaProblem {
    TFormulaProblemKind Kind;
    int Begin = 0;       // the place in the text, in characters from 0
    int Length = 0;      // in characters, at least 1
    std::string Message; // in Russian, UTF-8
};

// The problems of a formula text (UTF-8), in the order of their places; none for a text that
// reads as written. A text of blanks only has none: whether an empty formula is allowed is
// the caller's affair.
std::vector<TFormulaProblem> CheckFormulaText(std::string_view text);

// Why the formula text (UTF-8), compiled, has no value at x (y = 0, n as given, every other
// variable 0), in Russian, such as "дробная степень отрицательного числа; для целых
// степеней — x pwr 2"; nullopt when it has a value there.
std::optional<std::string> ExplainFormulaFailure(std::string_view text, double x, double n = 0);

// A number as these messages show it: FormatNumber with the typographic minus "−".
std::string NumberInMessage(double value);

// A text (UTF-8) as a message quotes it: whole when it has at most `limit` characters, otherwise
// its beginning and end around "…", so that a formula of 100,000 characters still gives a message
// that fits on a screen. Cuts fall between characters, never inside one.
std::string ShortenedForMessage(std::string_view text, std::size_t limit = 60);

} // namespace ornel
