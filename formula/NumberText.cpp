#include "formula/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <system_error>

namespace ornel {

namespace {

// Read and written on the GUI thread only; everything that shows or reads a number uses it.
char gSeparator = '.';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Converts "digits[.digits][e[-]digits]" (already normalised to '.') without the C locale.
// A value beyond the double range gives nullopt; one too small for a double gives 0 or a
// denormal number, as the hardware would.
std::optional<double> ConvertNormalised(const char* first, const char* last, bool negative,
                                        long long decimalExponent) {
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; the position of the leading digit
        // tells them apart (out of range means |v| > 1e308 or |v| < 1e-320 here).
        if (decimalExponent >= 0)
            return std::nullopt;
        value = 0;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

char DecimalSeparator() {
    return gSeparator;
}

// Only '.' and ',' are decimal separators of the number text; the formula scanner knows
// no other.
void SetDecimalSeparator(char separator) {
    gSeparator = separator == ',' ? ',' : '.';
}

// Asks the user's locale without touching the process locale: the rest of the process keeps
// reading and writing numbers in the C locale.
void InitDecimalSeparatorFromLocale() {
    char separator = '.';
    if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* point = nl_langinfo_l(RADIXCHAR, user);
        if (point != nullptr && std::strcmp(point, ",") == 0)
            separator = ',';
        freelocale(user);
    }
    SetDecimalSeparator(separator);
}

std::string FormatNumber(double value) {
    return FormatNumber(value, 15, false);
}

std::string FormatNumber(double value, int significantDigits, bool scientific) {
    significantDigits = std::clamp(significantDigits, 1, 15);
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0"; // negative zero too

    // Rounding to 15 significant digits: d.dddddddddddddde[+-]x, exact and locale-free.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, significantDigits - 1);
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', result.ptr - buffer));
    const char* exponentText = e[1] == '+' ? e + 2 : e + 1; // the buffer is not terminated
    int exponent = 0;
    std::from_chars(exponentText, result.ptr, exponent);
    std::string digits;
    for (const char* p = buffer; p < e; ++p)
        if (IsDigit(*p))
            digits += *p;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (!scientific && exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            text += '0';
            text += gSeparator;
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else if (count <= exponent + 1) {
            text += digits;
            text.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            text.append(digits, 0, static_cast<std::size_t>(exponent + 1));
            text += gSeparator;
            text.append(digits, static_cast<std::size_t>(exponent + 1));
        }
    } else {
        text += digits[0];
        if (count > 1) {
            text += gSeparator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    }
    return text;
}

std::optional<double> ParseNumber(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    // Mantissa: digits with at most one separator and at least one digit. The normalised
    // copy keeps the C form that from_chars reads; leading zeros are dropped so that a long
    // run of them cannot overflow the buffer. Rounding a decimal to the nearest double can
    // depend on its 768th significant digit but on nothing after that except whether any of
    // the rest is non-zero: the first 800 digits are kept, and one non-zero digit stands for
    // all the rest when any of them is.
    constexpr std::size_t kKeptDigits = 800;
    char buffer[kKeptDigits + 40];
    std::size_t length = 0;
    bool dropped = false; // a non-zero digit beyond the kept ones
    bool seenDigit = false, seenNonZero = false, seenSeparator = false;
    long long integerDigits = 0, fractionZeros = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            seenDigit = true;
            if (c != '0')
                seenNonZero = true;
            if (!seenNonZero) {
                if (seenSeparator)
                    ++fractionZeros;
                continue;
            }
            if (!seenSeparator)
                ++integerDigits;
            if (length >= kKeptDigits) {
                // The magnitude stays through the integer digit count.
                dropped = dropped || c != '0';
                continue;
            }
            buffer[length++] = c;
        } else if (c == gSeparator && !seenSeparator) {
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return std::nullopt;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            negativeExponent = text[i++] == '-';
        if (i >= text.size() || !IsDigit(text[i]))
            return std::nullopt;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            if (exponent < 100000000)
                exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    if (!seenNonZero)
        return negative ? -0.0 : 0.0;

    // The kept digits form an integer; scale it so that the value is unchanged. The leading
    // position is the decimal exponent of the first non-zero digit.
    if (dropped)
        buffer[length++] = '1';
    const long long keptDigits = static_cast<long long>(length);
    const long long scale = exponent + integerDigits - keptDigits - fractionZeros;
    const long long leadingPosition =
        exponent + (integerDigits > 0 ? integerDigits - 1 : -fractionZeros - 1);
    buffer[length++] = 'e';
    const auto tail = std::to_chars(buffer + length, buffer + sizeof buffer, scale);
    return ConvertNormalised(buffer, tail.ptr, negative, leadingPosition);
}

} // namespace ornel
