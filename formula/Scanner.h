#pragma once
// The scanner of formula text: blanks, literals, brackets, operators and words, read the one
// way the compiler and the text check both read them. Internal to the formula library.

#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "formula/Operations.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace ornel::formula_internal {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class TTokenKind { End, Open, Close, Operator, Variable, Number };

// One token and where it stands in the text: bytes [Begin, End). An unrecognised word is an
// Operator of code 0; a literal that does not convert is a Number whose Failed is set.
struct TScannedToken {
    TTokenKind Kind;
    std::uint8_t Code = 0;
    double Value = 0;
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool Failed = false;
};

class TFormulaScanner {
public:
    explicit TFormulaScanner(std::string_view text) : text_(text) {}

    // The next token. After it an operand is expected exactly when it opens a bracket or is
    // an operator (an unrecognised word included).
    TScannedToken Next() {
        TScannedToken token = Scan();
        token.Begin = begin_;
        token.End = token.Kind == TTokenKind::Number ? literalEnd_ : pos_;
        switch (token.Kind) {
        case TTokenKind::Open:
        case TTokenKind::Operator:
            operandExpected_ = true;
            break;
        case TTokenKind::Close:
        case TTokenKind::Variable:
        case TTokenKind::Number:
            operandExpected_ = false;
            break;
        case TTokenKind::End:
            break;
        }
        return token;
    }

private:
    bool IsNumberChar(char c) const {
        return IsDigit(c) || c == '.' || c == ',' || c == 'E' || (c == '-' && operandExpected_);
    }
    bool IsOperatorChar(char c) const {
        switch (c) {
        case '(':
        case ')':
        case '[':
        case ']':
        case '+':
        case '*':
        case '/':
        case '^':
            return true;
        case '-':
            return !operandExpected_;
        default:
            return false;
        }
    }

    TScannedToken Scan() {
        // The text ends in an implicit blank: running past the last character is the end.
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
        begin_ = pos_;
        if (pos_ >= text_.size())
            return TScannedToken{TTokenKind::End};

        const char c = text_[pos_];
        if (IsNumberChar(c))
            return ScanLiteral();
        if (IsOperatorChar(c)) {
            ++pos_;
            switch (c) {
            case '(':
            case '[':
                return TScannedToken{TTokenKind::Open};
            case ')':
            case ']':
                return TScannedToken{TTokenKind::Close};
            case '+':
                return TScannedToken{TTokenKind::Operator, kOpPlus};
            case '-':
                return TScannedToken{TTokenKind::Operator, kOpMinus};
            case '/':
                return TScannedToken{TTokenKind::Operator, kOpDivide};
            case '*':
                return TScannedToken{TTokenKind::Operator, kOpTimes};
            default:
                return TScannedToken{TTokenKind::Operator, kOpPower};
            }
        }

        // A word. '%' has no meaning of its own: "%5" is the unrecognised word "%" (code 0,
        // a number 0 that first pops the waiting operators) followed by the literal 5, so no
        // formula can reach a variable slot that nothing fills.
        const std::size_t start = pos_++;
        while (pos_ < text_.size() && text_[pos_] != ' ' && !IsNumberChar(text_[pos_]) &&
               !IsOperatorChar(text_[pos_]))
            ++pos_;
        const std::string_view word = text_.substr(start, pos_ - start);
        if (word.size() == 1) {
            switch (word[0]) {
            case 'x':
            case 'X':
                return TScannedToken{TTokenKind::Variable, kVarX};
            case 'y':
            case 'Y':
                return TScannedToken{TTokenKind::Variable, kVarY};
            case 'z':
            case 'Z':
                return TScannedToken{TTokenKind::Variable, kVarZ};
            case 't':
            case 'T':
                return TScannedToken{TTokenKind::Variable, kVarT};
            case 'n':
            case 'N':
                return TScannedToken{TTokenKind::Variable, kVarN};
            default:
                break;
            }
        }
        for (std::uint8_t op = 1; op <= kLastOperationCode; ++op)
            if (word == kOperations[op].Name)
                return TScannedToken{TTokenKind::Operator, op};
        return TScannedToken{TTokenKind::Operator, 0};
    }

    TScannedToken ScanLiteral() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsNumberChar(text_[pos_])) {
            operandExpected_ = text_[pos_] == 'E';
            ++pos_;
        }
        const std::string_view literal = text_.substr(start, pos_ - start);
        literalEnd_ = pos_;
        if (const auto value = ConvertLiteral(literal))
            return TScannedToken{TTokenKind::Number, 0, *value};

        // A failed literal. The next scan starts again at its last character. A lone "-"
        // (as in "-x", "exp(-x)", "-(x+1)") is then read as the infix minus, so it compiles
        // to 0 for the usual negation. Any other failed literal ("0,5" under a '.'
        // separator, "1.2.3", "1E999", a lone "E") is a mistake in the formula: it compiles
        // to NaN, which makes every evaluation of the code fail instead of yielding a number
        // the user never typed. A one-character literal other than "-" would be read again
        // the same way, so the scan moves past it; each step thus advances or turns the
        // "-" into an operator, and compilation always ends.
        pos_ = start + literal.size() - 1;
        if (literal == "-")
            return TScannedToken{TTokenKind::Number, 0, 0.0, 0, 0, true};
        if (literal.size() == 1)
            ++pos_;
        return TScannedToken{
            TTokenKind::Number, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0, true};
    }

    // The literal form: optional leading "-", digits with at most one separator (the
    // separator alone is 0), then optionally "E", an optional "-" and digits (an "E" with no
    // digits is the exponent 0; so is "E-" with no digits).
    static std::optional<double> ConvertLiteral(std::string_view literal) {
        const char separator = DecimalSeparator();
        std::string_view rest = literal;
        const bool negative = !rest.empty() && rest.front() == '-';
        if (negative)
            rest.remove_prefix(1);
        const std::size_t e = rest.find('E');
        const std::string_view mantissa = rest.substr(0, e);
        std::string_view exponent =
            e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);

        if (mantissa.empty())
            return std::nullopt;
        bool digit = false, seenSeparator = false;
        for (const char c : mantissa) {
            if (IsDigit(c))
                digit = true;
            else if (c == separator && !seenSeparator)
                seenSeparator = true;
            else
                return std::nullopt;
        }
        if (!exponent.empty() && exponent.front() == '-')
            exponent.remove_prefix(1);
        for (const char c : exponent)
            if (!IsDigit(c))
                return std::nullopt;
        if (!digit)
            return negative ? -0.0 : 0.0;

        std::string normal(literal.substr(0, (negative ? 1 : 0) + mantissa.size()));
        if (!exponent.empty()) {
            normal += 'E';
            normal.append(rest.substr(e + 1));
        }
        return ParseNumber(normal);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t begin_ = 0;      // where the token being scanned begins
    std::size_t literalEnd_ = 0; // where the last literal ended, before a failed one backs up
    bool operandExpected_ = true;
};

} // namespace ornel::formula_internal
