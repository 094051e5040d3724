#pragma once
// Number text shared by every place that shows or reads a number: the grid, the edit
// fields, the plot labels and the formula scanner all go through these routines so that
// they agree on the decimal separator.

#include <optional>
#include <string>
#include <string_view>

namespace ornel {

// The process-wide decimal separator ('.' or ','). Taken from the user's locale at start
// by InitDecimalSeparatorFromLocale(); tests switch it with SetDecimalSeparator().
char DecimalSeparator();
void SetDecimalSeparator(char separator);
void InitDecimalSeparatorFromLocale();

// General format with at most 15 significant digits: fixed notation when the value rounded
// to 15 digits satisfies 0.0001 <= |v| < 1e15, otherwise "d[,ddd]E[-]n"; zero is "0".
std::string FormatNumber(double value);

// The same with the value rounded to significantDigits (1 to 15), and in "d[,ddd]E[-]n" form
// whatever the magnitude when scientific: a number shortened to fit a narrow place.
std::string FormatNumber(double value, int significantDigits, bool scientific);

// Reads a number typed by the user with the current separator: optional blanks around,
// optional sign, digits with at most one separator, optional exponent. Anything else, and
// values beyond the double range, give nullopt.
std::optional<double> ParseNumber(std::string_view text);

} // namespace ornel
