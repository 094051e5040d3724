#include "formula/Formula.h"
#include "formula/NumberText.h"
#include "formula/Operations.h"

#include <limits>
#include <optional>
#include <string>

// The compiler: formula text to postfix code by operator priorities.

namespace ornel {

#define ORNEL_FORMULA_NAME(code, id, name, priority, kind) name,
const char* const kFormulaNames[24] = {"error", ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_NAME)};
#undef ORNEL_FORMULA_NAME

namespace {

using namespace formula_internal;

constexpr int kMaxWaitingOperators = 250;
constexpr int kBracketStep = 10;
constexpr int kMaxBracketLevel = 250; // 25 levels; 250 + the highest priority 5 fits a byte

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

class Compiler {
public:
    Compiler(TFormulaCode& code, std::string_view text) : code_(code), text_(text) {}

    void Run() {
        for (;;) {
            const Token token = Scan();
            switch (token.kind) {
            case Kind::End:
                while (depth_ > 0)
                    if (!Emit(stackCodes_[--depth_], 0))
                        return Abandon();
                return;
            case Kind::Open:
                // Deeper nesting would wrap the 8-bit priorities; such a text compiles to
                // the empty code, whose evaluation fails.
                if (level_ + kBracketStep > kMaxBracketLevel)
                    return Abandon();
                level_ += kBracketStep;
                operandExpected_ = true;
                break;
            case Kind::Close:
                if (level_ < kBracketStep) {
                    // The whole formula becomes token 1 as a number: the first literal if
                    // the code began with one, otherwise 0.
                    const double first = code_.Tokens[0].Value;
                    Clear();
                    code_.Count = 1;
                    code_.Tokens[0].Value = first;
                    return;
                }
                level_ -= kBracketStep;
                operandExpected_ = false;
                break;
            case Kind::Operator: {
                const int priority = kOperations[token.code].Priority + level_;
                while (depth_ > 0 && stackPriorities_[depth_ - 1] >= priority)
                    if (!Emit(stackCodes_[--depth_], 0))
                        return Abandon();
                // More waiting operators than the stack holds: the empty code.
                if (depth_ == kMaxWaitingOperators)
                    return Abandon();
                stackCodes_[depth_] = token.code;
                stackPriorities_[depth_] = static_cast<std::uint8_t>(priority);
                ++depth_;
                operandExpected_ = true;
                break;
            }
            case Kind::Variable:
                if (!Emit(token.code, 0))
                    return Abandon();
                operandExpected_ = false;
                break;
            case Kind::Number:
                if (!Emit(0, token.value))
                    return Abandon();
                operandExpected_ = false;
                break;
            }
        }
    }

    void Clear() {
        code_.Count = 0;
        for (TFormulaToken& token : code_.Tokens)
            token = TFormulaToken{0, 0.0};
    }

private:
    enum class Kind { End, Open, Close, Operator, Variable, Number };
    struct Token {
        Kind kind;
        std::uint8_t code = 0;
        double value = 0;
    };

    // A code longer than the record, too many waiting operators or too deep a nesting:
    // the formula compiles to the empty code (Count 0), which every evaluation rejects.
    void Abandon() { Clear(); }

    bool Emit(std::uint8_t tokenCode, double value) {
        if (code_.Count >= kMaxFormulaTokens)
            return false;
        code_.Tokens[code_.Count] = TFormulaToken{tokenCode, value};
        ++code_.Count;
        return true;
    }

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

    Token Scan() {
        // The text ends in an implicit blank: running past the last character is the end.
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
        if (pos_ >= text_.size())
            return Token{Kind::End};

        const char c = text_[pos_];
        if (IsNumberChar(c))
            return ScanLiteral();
        if (IsOperatorChar(c)) {
            ++pos_;
            switch (c) {
            case '(':
            case '[':
                return Token{Kind::Open};
            case ')':
            case ']':
                return Token{Kind::Close};
            case '+':
                return Token{Kind::Operator, kOpPlus};
            case '-':
                return Token{Kind::Operator, kOpMinus};
            case '/':
                return Token{Kind::Operator, kOpDivide};
            case '*':
                return Token{Kind::Operator, kOpTimes};
            default:
                return Token{Kind::Operator, kOpPower};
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
                return Token{Kind::Variable, kVarX};
            case 'y':
            case 'Y':
                return Token{Kind::Variable, kVarY};
            case 'z':
            case 'Z':
                return Token{Kind::Variable, kVarZ};
            case 't':
            case 'T':
                return Token{Kind::Variable, kVarT};
            case 'n':
            case 'N':
                return Token{Kind::Variable, kVarN};
            default:
                break;
            }
        }
        for (std::uint8_t op = 1; op <= kLastOperationCode; ++op)
            if (word == kOperations[op].Name)
                return Token{Kind::Operator, op};
        return Token{Kind::Operator, 0};
    }

    Token ScanLiteral() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsNumberChar(text_[pos_])) {
            operandExpected_ = text_[pos_] == 'E';
            ++pos_;
        }
        const std::string_view literal = text_.substr(start, pos_ - start);
        if (const auto value = ConvertLiteral(literal))
            return Token{Kind::Number, 0, *value};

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
            return Token{Kind::Number, 0, 0.0};
        if (literal.size() == 1)
            ++pos_;
        return Token{Kind::Number, 0, std::numeric_limits<double>::quiet_NaN()};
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

    TFormulaCode& code_;
    std::string_view text_;
    std::size_t pos_ = 0;
    bool operandExpected_ = true;
    int level_ = 0;
    int depth_ = 0;
    std::uint8_t stackCodes_[kMaxWaitingOperators] = {};
    std::uint8_t stackPriorities_[kMaxWaitingOperators] = {};
};

} // namespace

void CompileFormula(TFormulaCode& code, std::string_view text) {
    Compiler compiler(code, text);
    compiler.Clear();
    compiler.Run();
}

} // namespace ornel
