#include "formula/CompilerSpans.h"
#include "formula/Formula.h"
#include "formula/Operations.h"
#include "formula/Scanner.h"

// The compiler: formula text to postfix code by operator priorities.

namespace ornel {

#define ORNEL_FORMULA_NAME(code, id, name, priority, kind) name,
const char* const kFormulaNames[24] = {"error", ORNEL_FORMULA_OPERATIONS(ORNEL_FORMULA_NAME)};
#undef ORNEL_FORMULA_NAME

namespace formula_internal {
namespace {

constexpr int kMaxWaitingOperators = 250;
constexpr int kBracketStep = 10;
constexpr int kMaxBracketLevel = 250; // 25 levels; 250 + the highest priority 5 fits a byte

class Compiler {
public:
    Compiler(TFormulaCode& code, std::string_view text, TSourceSpan* spans)
        : code_(code), scanner_(text), spans_(spans) {}

    void Run() {
        Clear();
        for (;;) {
            const TScannedToken token = scanner_.Next();
            const TSourceSpan span{token.Begin, token.End};
            switch (token.Kind) {
            case TTokenKind::End:
                while (depth_ > 0) {
                    --depth_;
                    if (!Emit(stackCodes_[depth_], 0, stackSpans_[depth_]))
                        return Abandon();
                }
                return;
            case TTokenKind::Open:
                // Deeper nesting would wrap the 8-bit priorities; such a text compiles to
                // the empty code, whose evaluation fails.
                if (level_ + kBracketStep > kMaxBracketLevel)
                    return Abandon();
                level_ += kBracketStep;
                break;
            case TTokenKind::Close:
                if (level_ < kBracketStep) {
                    // The whole formula becomes token 1 as a number: the first literal if
                    // the code began with one, otherwise 0.
                    const double first = code_.Tokens[0].Value;
                    Clear();
                    code_.Count = 1;
                    code_.Tokens[0].Value = first;
                    if (spans_)
                        spans_[0] = span;
                    return;
                }
                level_ -= kBracketStep;
                break;
            case TTokenKind::Operator: {
                const int priority = kOperations[token.Code].Priority + level_;
                while (depth_ > 0 && stackPriorities_[depth_ - 1] >= priority) {
                    --depth_;
                    if (!Emit(stackCodes_[depth_], 0, stackSpans_[depth_]))
                        return Abandon();
                }
                // More waiting operators than the stack holds: the empty code.
                if (depth_ == kMaxWaitingOperators)
                    return Abandon();
                stackCodes_[depth_] = token.Code;
                stackPriorities_[depth_] = static_cast<std::uint8_t>(priority);
                stackSpans_[depth_] = span;
                ++depth_;
                break;
            }
            case TTokenKind::Variable:
                if (!Emit(token.Code, 0, span))
                    return Abandon();
                break;
            case TTokenKind::Number:
                if (!Emit(0, token.Value, span))
                    return Abandon();
                break;
            }
        }
    }

private:
    void Clear() {
        code_.Count = 0;
        for (TFormulaToken& token : code_.Tokens)
            token = TFormulaToken{0, 0.0};
    }

    // A code longer than the record, too many waiting operators or too deep a nesting:
    // the formula compiles to the empty code (Count 0), which every evaluation rejects.
    void Abandon() { Clear(); }

    bool Emit(std::uint8_t tokenCode, double value, TSourceSpan span) {
        if (code_.Count >= kMaxFormulaTokens)
            return false;
        if (spans_)
            spans_[code_.Count] = span;
        code_.Tokens[code_.Count] = TFormulaToken{tokenCode, value};
        ++code_.Count;
        return true;
    }

    TFormulaCode& code_;
    TFormulaScanner scanner_;
    TSourceSpan* spans_;
    int level_ = 0;
    int depth_ = 0;
    std::uint8_t stackCodes_[kMaxWaitingOperators] = {};
    std::uint8_t stackPriorities_[kMaxWaitingOperators] = {};
    TSourceSpan stackSpans_[kMaxWaitingOperators] = {};
};

} // namespace

void CompileFormulaWithSpans(TFormulaCode& code, std::string_view text,
                             TSourceSpan (&spans)[kMaxFormulaTokens]) {
    Compiler(code, text, spans).Run();
}

} // namespace formula_internal

void CompileFormula(TFormulaCode& code, std::string_view text) {
    formula_internal::Compiler(code, text, nullptr).Run();
}

} // namespace ornel
