/*
 * Checks formula text for mistakes and explains why a compiled formula has no value at a point.
 * TextCheck scans the text into tokens, compiles it with source spans and finds the first
 * unmatched ")", after which nothing is checked. It then checks each earlier token for unknown
 * words, bad numbers, missing operators and missing operands, checks the stack depth of the
 * compiled code, and sorts the problems by character position. PointExplanation reruns the
 * compiled code on a stack of operands that carry their source spans, and turns the first failing
 * step into a message. ExplainFormulaFailure calls on it only when EvaluateFormula fails.
 */
#include "formula/FormulaCheck.h"

#include "formula/CompilerSpans.h"
#include "formula/Formula.h"
#include "formula/Machines.h"
#include "formula/NumberText.h"
#include "formula/Operations.h"
#include "formula/Scanner.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ornel {

namespace {

using namespace formula_internal;

// The text is shortened with the default limit before it is wrapped in guillemets.
std::string Quoted(std::string_view text) {
    return "«" + ShortenedForMessage(text) + "»";
}

// Any byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character, so counting these
// bytes counts characters.
bool StartsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Only ASCII letters are lowered; multibyte letters pass through unchanged, so LatinLookalike can
// still match them afterwards.
std::string Lowercase(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsVariableLetter(std::string_view word) {
    return word.size() == 1 &&
           std::string_view("xyztnXYZTN").find(word[0]) != std::string_view::npos;
}

// The match is exact and case-sensitive, so callers lowercase the word first.
bool IsOperationName(std::string_view word) {
    for (unsigned op = 1; op <= kLastOperationCode; ++op)
        if (word == kOperations[op].Name)
            return true;
    return false;
}

// Cyrillic letters that look like Latin ones, replaced by those: what a word typed on the
// Russian keyboard layout was meant to be.
std::string LatinLookalike(std::string_view word) {
    // Each entry pairs a multibyte UTF-8 letter with the single Latin byte that replaces it.
    static constexpr std::pair<std::string_view, char> kLookalikes[] = {
        {"а", 'a'}, {"с", 'c'}, {"е", 'e'}, {"о", 'o'}, {"р", 'p'}, {"х", 'x'}, {"у", 'y'},
        {"к", 'k'}, {"т", 't'}, {"п", 'n'}, {"А", 'A'}, {"С", 'C'}, {"Е", 'E'}, {"О", 'O'},
        {"Р", 'P'}, {"Х", 'X'}, {"У", 'Y'}, {"К", 'K'}, {"Т", 'T'}, {"Н", 'H'}, {"М", 'M'}};
    std::string latin;
    bool replaced = false;
    // Each step consumes either a whole look-alike letter or one ASCII byte; no other step is
    // possible.
    for (std::size_t i = 0; i < word.size();) {
        bool found = false;
        for (const auto& [cyrillic, letter] : kLookalikes) {
            if (word.substr(i, cyrillic.size()) == cyrillic) {
                latin += letter;
                i += cyrillic.size();
                found = replaced = true;
                break;
            }
        }
        if (!found) {
            if (static_cast<unsigned char>(word[i]) >= 0x80)
                return {}; // some other letter: not a look-alike word
            latin += word[i++];
        }
    }
    // A word with no replaced letter gives "", as does one with any other non-ASCII letter, so
    // callers read an empty result as "no look-alike". For example "ab" gives "", and a Cyrillic
    // "х" alone gives "x".
    return replaced ? latin : std::string();
}

// Byte offset to character index, for UTF-8 text.
int CharIndex(std::string_view text, std::size_t byte) {
    int index = 0;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++index;
    return index;
}

// Function codes follow the infix codes, so any operator code above kLastInfixCode is a function.
bool IsFunction(const TScannedToken& t) {
    return t.Kind == TTokenKind::Operator && t.Code > kLastInfixCode;
}
bool IsInfix(const TScannedToken& t) {
    return t.Kind == TTokenKind::Operator && t.Code >= 1 && t.Code <= kLastInfixCode;
}
// A word the scanner does not know comes out as an operator token with code 0.
bool IsUnknownWord(const TScannedToken& t) {
    return t.Kind == TTokenKind::Operator && t.Code == 0;
}

// What a number that does not read is told.
std::string BadNumberMessage(std::string_view literal) {
    // The message names the separator the current number format expects, and the other one is
    // taken as a sign of a mistyped fraction.
    const char separator = DecimalSeparator();
    const char other = separator == '.' ? ',' : '.';
    if (literal.find(other) != std::string_view::npos)
        return "число " + Quoted(literal) + " не читается: дробная часть отделяется " +
               (separator == '.' ? "точкой" : "запятой");
    const auto count = [&](char c) { return std::count(literal.begin(), literal.end(), c); };
    // A literal that has the shape of an exponent form is taken to have failed because it is out
    // of range. For example "1E400" has one E and a digit before it, so it is out of range, while
    // "1E" ends with E and only "does not read". back() is only reached once count('E') == 1
    // holds, so the literal is never empty there.
    const bool form = count('E') == 1 && count(separator) <= 1 && literal.back() != 'E' &&
                      literal.find_first_of("0123456789") < literal.find('E');
    if (form)
        return "число " + Quoted(literal) + " вне допустимого диапазона";
    return "число " + Quoted(literal) + " не читается";
}

// Holds one text, its tokens, its compiled code with spans, and the problems found. Run is meant
// to be called once per object, because it moves the problems out.
class TextCheck {
public:
    // The text is scanned once, up to but not including the End token; every check works on these
    // tokens.
    explicit TextCheck(std::string_view text) : text_(text) {
        TFormulaScanner scanner(text);
        for (TScannedToken token = scanner.Next(); token.Kind != TTokenKind::End;
             token = scanner.Next())
            tokens_.push_back(token);
    }

    std::vector<TFormulaProblem> Run() {
        // A text with no tokens at all yields no problems.
        if (tokens_.empty())
            return {};
        // The code record holds 250 tokens and 150 slots, and it is kept behind a pointer.
        code_ = std::make_unique<TFormulaCode>();
        // Compiling comes first because CheckBrackets reads the code's Count, and CheckBrackets
        // and CheckCode both read spans_.
        CompileFormulaWithSpans(*code_, text_, spans_);
        const std::size_t cut = CheckBrackets();
        // Every check per token is limited to the tokens before the cut.
        for (std::size_t i = 0; i < cut; ++i) {
            CheckWord(i);
            CheckNumber(i);
            CheckNeighbours(i, cut);
            CheckOperands(i, cut);
        }
        CheckCode(cut);
        // The sort is stable, so problems that start at the same position keep the order they were
        // added in: word, number, neighbours, operands.
        std::stable_sort(
            problems_.begin(), problems_.end(),
            [](const TFormulaProblem& a, const TFormulaProblem& b) { return a.Begin < b.Begin; });
        return std::move(problems_);
    }

private:
    std::string_view Text(const TScannedToken& t) const {
        return text_.substr(t.Begin, t.End - t.Begin);
    }

    // Positions are reported in characters, not bytes. The length is at least 1, so an empty span
    // such as 0..0 still marks one character.
    void Add(TFormulaProblemKind kind, std::size_t begin, std::size_t end, std::string message) {
        TFormulaProblem problem{kind, CharIndex(text_, begin), 0, std::move(message)};
        problem.Length = std::max(1, CharIndex(text_, end) - problem.Begin);
        problems_.push_back(std::move(problem));
    }

    // The brackets, and the index of the first ")" without its "(": the compiler drops all
    // that follows it, so nothing after it is checked. Brackets never closed are closed at
    // the end of the text.
    std::size_t CheckBrackets() {
        // The indices of the "(" tokens that are not yet closed, innermost last.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const TScannedToken& t = tokens_[i];
            if (t.Kind == TTokenKind::Open) {
                open.push_back(i);
            } else if (t.Kind == TTokenKind::Close) {
                if (!open.empty()) {
                    open.pop_back();
                    continue;
                }
                std::string message = "лишняя закрывающая скобка: формула обрывается здесь";
                // When the whole code is a single token whose span begins at this bracket, the
                // message also gives that token's value, or says it has none when the value is not
                // finite.
                if (code_->Count == 1 && spans_[0].Begin == t.Begin) {
                    const double value = code_->Tokens[0].Value;
                    message += std::isfinite(value) ? " и читается как " + NumberInMessage(value)
                                                    : " и не имеет значения";
                }
                Add(TFormulaProblemKind::UnbalancedBracket, t.Begin, t.End, std::move(message));
                return i;
            }
        }
        // Every "(" left open gets its own problem, and all tokens stay checked.
        for (const std::size_t i : open)
            Add(TFormulaProblemKind::UnbalancedBracket, tokens_[i].Begin, tokens_[i].End,
                "скобка не закрыта: она закрывается в конце формулы");
        return tokens_.size();
    }

    void CheckWord(std::size_t i) {
        const TScannedToken& t = tokens_[i];
        if (!IsUnknownWord(t))
            return;
        const std::string_view word = Text(t);
        std::string message = "неизвестное слово " + Quoted(word);
        const std::string lower = Lowercase(word);
        const std::string latin = LatinLookalike(word);
        const TScannedToken* before = i > 0 ? &tokens_[i - 1] : nullptr;
        const TScannedToken* after = i + 1 < tokens_.size() ? &tokens_[i + 1] : nullptr;
        // The hints are tried in order and only the first that applies is added. The first one
        // covers a function name typed with capital letters.
        if (IsOperationName(lower)) {
            message += " (функции пишутся строчными: " + lower + ")";
        } else if (!latin.empty() &&
                   (IsOperationName(Lowercase(latin)) || IsVariableLetter(latin))) {
            message += " (набрано русскими буквами: " + Lowercase(latin) + ")";
        } else if (word == "e" && before && after && before->Kind == TTokenKind::Number &&
                   after->Kind == TTokenKind::Number && before->End == t.Begin &&
                   after->Begin == t.End) {
            message += " (порядок числа пишется заглавной E: " + std::string(Text(*before)) + "E" +
                       std::string(Text(*after)) + ")";
        } else if (lower == "pi") {
            message +=
                " (числа π в языке нет: 3" + std::string(1, DecimalSeparator()) + "14159265358979)";
        } else {
            // Covers a function name with a variable letter stuck to it, such as "sinx", which
            // becomes "sin x".
            for (unsigned op = kLastInfixCode + 1; op <= kLastOperationCode; ++op) {
                const std::string_view name = kOperations[op].Name;
                if (lower.size() == name.size() + 1 && lower.starts_with(name) &&
                    IsVariableLetter(lower.substr(name.size()))) {
                    message += " (аргумент отделяется пробелом или скобками: " + std::string(name) +
                               " " + lower.substr(name.size()) + ")";
                    break;
                }
            }
        }
        Add(TFormulaProblemKind::UnknownWord, t.Begin, t.End, std::move(message));
    }

    // The "-" of "-x": a literal that failed, read again as the infix minus.
    bool IsMinusMark(const TScannedToken& t) const {
        return t.Kind == TTokenKind::Number && t.Failed && Text(t) == "-";
    }
    // Any failed literal other than a lone "-" is a bad number in its own right.
    bool IsBadNumber(const TScannedToken& t) const {
        return t.Kind == TTokenKind::Number && t.Failed && !IsMinusMark(t);
    }

    void CheckNumber(std::size_t i) {
        const TScannedToken& t = tokens_[i];
        if (IsBadNumber(t))
            Add(TFormulaProblemKind::BadNumber, t.Begin, t.End, BadNumberMessage(Text(t)));
    }

    // Only pairs that lie wholly before the cut are looked at.
    void CheckNeighbours(std::size_t i, std::size_t cut) {
        if (i + 1 >= cut)
            return;
        const TScannedToken& a = tokens_[i];
        const TScannedToken& b = tokens_[i + 1];
        // A read-again literal overlaps the token before it; bad numbers are told apart.
        const bool aMisread = IsBadNumber(a) || (i > 0 && a.Begin < tokens_[i - 1].End);
        // A pair that overlaps, or one that starts with a misread token, is skipped, so that a
        // re-read literal does not yield a second message.
        if (b.Begin < a.End || aMisread)
            return;

        // An operand followed directly by another operand means two values with no operator
        // between them; the message suggests a "*" between the two texts.
        const bool aEndsOperand = a.Kind == TTokenKind::Variable || a.Kind == TTokenKind::Close ||
                                  (a.Kind == TTokenKind::Number && !IsMinusMark(a));
        const bool bStartsOperand = b.Kind == TTokenKind::Variable || b.Kind == TTokenKind::Open ||
                                    IsFunction(b) ||
                                    (b.Kind == TTokenKind::Number && !IsMinusMark(b));
        if (aEndsOperand && bStartsOperand) {
            const std::string first(Text(a)), second(Text(b));
            // For a plain pair such as "2x", the message quotes the joined text "2x". When a ")"
            // ends the first operand, or a function or "(" starts the second, it names the two
            // tokens instead.
            const bool simple =
                a.Kind != TTokenKind::Close && !IsFunction(b) && b.Kind != TTokenKind::Open;
            std::string message =
                simple
                    ? "\"" + std::string(text_.substr(a.Begin, b.End - a.Begin)) +
                          "\" читается как " + first + ": умножение пишется " + first + "*" + second
                    : "между " + Quoted(first) + " и " + Quoted(second) +
                          " нет знака действия: умножение пишется " + first + "*" + second;
            Add(TFormulaProblemKind::MissingOperator, a.Begin, b.End, std::move(message));
            return;
        }

        // "sin -x", "2*-x": the minus is read as a subtraction after a 0.
        if ((IsFunction(a) || (IsInfix(a) && a.Code != kOpPlus)) && IsMinusMark(b)) {
            const std::string name(Text(a));
            std::string operand = "…";
            // After the mark come its re-read minus and then the operand, so the token three
            // places on is shown when it is a variable; otherwise the message shows an ellipsis.
            if (i + 3 < cut && tokens_[i + 3].Kind == TTokenKind::Variable)
                operand = std::string(Text(tokens_[i + 3]));
            const std::string shown = IsFunction(a) ? name + " " : name;
            Add(TFormulaProblemKind::MisreadMinus, a.Begin, b.End,
                "минус после " + Quoted(name) + " читается как вычитание (" + shown + "0 − " +
                    operand + "): отрицательное пишется в скобках, " + name + "(-" + operand + ")");
        }
    }

    // Operators and functions with nothing to apply to, told by their neighbours.
    void CheckOperands(std::size_t i, std::size_t cut) {
        const TScannedToken& t = tokens_[i];
        if (!IsFunction(t) && !IsInfix(t))
            return;
        const std::string name(Text(t));
        const TScannedToken* before = i > 0 ? &tokens_[i - 1] : nullptr;
        const TScannedToken* after = i + 1 < cut ? &tokens_[i + 1] : nullptr;
        // An operand is missing after the operator when the tokens end, when a ")" or an infix
        // operator follows, or when an empty "()" follows.
        const bool nothingAfter = !after || after->Kind == TTokenKind::Close || IsInfix(*after) ||
                                  (after->Kind == TTokenKind::Open && i + 2 < cut &&
                                   tokens_[i + 2].Kind == TTokenKind::Close);
        // A function after it that binds no tighter takes it off the waiting operators
        // before its right operand has come.
        const bool functionAfter =
            after && IsFunction(*after) &&
            kOperations[after->Code].Priority <= kOperations[t.Code].Priority;
        // For example "sin" followed by "cos" gives the suggestion "sin(cos …)".
        const std::string nested = after ? name + "(" + std::string(Text(*after)) + " …)" : "";
        std::string message;
        if (IsFunction(t)) {
            if (nothingAfter)
                message = "у " + Quoted(name) + " нет аргумента";
            else if (functionAfter)
                message = "у " + Quoted(name) +
                          " нет аргумента: функция от функции пишется со скобками, " + nested;
        } else if (!before || before->Kind == TTokenKind::Open) {
            message = "перед " + Quoted(name) + " не хватает числа или выражения";
        } else if (nothingAfter) {
            message = "после " + Quoted(name) + " не хватает числа или выражения";
        } else if (functionAfter) {
            message = "функция после " + Quoted(name) + " пишется в скобках: " + nested;
        }
        if (!message.empty())
            Add(TFormulaProblemKind::MissingOperand, t.Begin, t.End, std::move(message));
    }

    bool Found(TFormulaProblemKind kind) const {
        return std::any_of(problems_.begin(), problems_.end(),
                           [&](const TFormulaProblem& p) { return p.Kind == kind; });
    }

    // The compiled code itself: an empty one, and, where the neighbours told nothing, the
    // operators that find too few values when it runs. Unknown words, which the compiler
    // takes as operators of the lowest priority, reorder the code; they are told instead.
    void CheckCode(std::size_t cut) {
        // The code comes out empty either because the text holds only brackets or, as the message
        // says, because the compiler's limits were exceeded.
        if (code_->Count == 0) {
            const bool bracketsOnly = std::all_of(tokens_.begin(), tokens_.end(), [](auto& t) {
                return t.Kind == TTokenKind::Open || t.Kind == TTokenKind::Close;
            });
            if (bracketsOnly)
                Add(TFormulaProblemKind::MissingOperand, 0, text_.size(),
                    "в формуле нет ни числа, ни переменной");
            else
                Add(TFormulaProblemKind::TooLong, 0, text_.size(),
                    "формула слишком длинная: больше 250 элементов или 25 уровней скобок");
            return;
        }
        // When the text checks already found a missing operand or an unknown word, the code check
        // adds nothing more.
        if (Found(TFormulaProblemKind::MissingOperand) || Found(TFormulaProblemKind::UnknownWord))
            return;
        // depth follows the height of the evaluation stack. An operand adds 1; an operator takes
        // away what it needs and adds its result. For the code "2 +", depth is 1 at "+", which
        // needs 2, so "+" is reported and depth becomes max(1 − 2, 0) + 1 = 1. The clamp at 0
        // keeps one shortfall from being reported again by later operators.
        int depth = 0;
        for (int i = 0; i < code_->Count; ++i) {
            const unsigned op = code_->Tokens[i].Code;
            if (op == 0 || op > kLastOperationCode) {
                ++depth;
                continue;
            }
            const int need = op <= kLastInfixCode ? 2 : 1;
            if (depth < need) {
                // The code token is matched to its source token by where its span begins. When no
                // operator token before the cut begins there, nothing is added.
                const auto t = std::find_if(
                    tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(cut),
                    [&](const TScannedToken& token) {
                        return token.Begin == spans_[i].Begin && token.Kind == TTokenKind::Operator;
                    });
                if (t != tokens_.begin() + static_cast<std::ptrdiff_t>(cut))
                    Add(TFormulaProblemKind::MissingOperand, t->Begin, t->End,
                        "у " + Quoted(Text(*t)) + " не хватает числа или выражения");
            }
            depth = std::max(depth - need, 0) + 1;
        }
    }

    std::string_view text_;
    std::vector<TScannedToken> tokens_;
    std::unique_ptr<TFormulaCode> code_;
    // spans_[i] is the source span of code token i, filled in by CompileFormulaWithSpans.
    TSourceSpan spans_[kMaxFormulaTokens];
    std::vector<TFormulaProblem> problems_;
};

// ---------------------------------------------------------------------------------------
// Why a formula has no value at a point
// ---------------------------------------------------------------------------------------

// A value on the explaining machine's stack, with the text it comes from and the operation
// that made it (0 for a number or a variable).
struct Operand {
    double Value = 0;
    std::size_t Begin = 0, End = 0;
    // Root is read by OperandText to decide whether an operand must be bracketed.
    unsigned Root = 0;
};

// Both round and square brackets count when spans are widened.
bool IsOpening(char c) {
    return c == '(' || c == '[';
}
bool IsClosing(char c) {
    return c == ')' || c == ']';
}

// Keeps references to the text, the code and the spans, so all three must outlive the object.
class PointExplanation {
public:
    PointExplanation(std::string_view text, const TFormulaCode& code,
                     const TSourceSpan (&spans)[kMaxFormulaTokens])
        : text_(text), code_(code), spans_(spans) {}

    // Evaluates only the first point, with y = 0 and each other variable taken from its slot's A
    // value. It returns the message for the first step that fails.
    std::string Run(double x) {
        std::vector<Operand> stack;
        for (int i = 0; i < code_.Count; ++i) {
            const TFormulaToken& token = code_.Tokens[i];
            const unsigned op = token.Code;
            const TSourceSpan span = spans_[i];
            if (op == 0 || op > kLastOperationCode) {
                if (op > kLastVariableCode)
                    return "формула повреждена";
                // A code-0 token gives its number, x gives the point and y gives 0; every other
                // variable is read from its slot.
                const double value = op == 0       ? token.Value
                                     : op == kVarX ? x
                                     : op == kVarY ? 0.0
                                                   : code_.Var(static_cast<int>(op)).A;
                if (!std::isfinite(value))
                    return op == 0 ? BadNumberMessage(Source(span.Begin, span.End))
                                   : "переменная без значения";
                // The stack is limited to kStackSize values.
                if (stack.size() == static_cast<std::size_t>(kStackSize))
                    return "формула слишком сложная";
                stack.push_back(Operand{value, span.Begin, span.End, 0});
                continue;
            }
            const std::string name = Quoted(kOperations[op].Name);
            const bool infix = op <= kLastInfixCode;
            if (stack.size() < (infix ? 2u : 1u))
                return MissingOperandReason(name);
            // The right operand is on top and is popped first; an infix operator then pops its
            // left operand.
            const Operand v = stack.back();
            stack.pop_back();
            const Operand u = infix ? stack.back() : Operand{};
            if (infix)
                stack.pop_back();
            bool ok = true;
            double r = 0;
            // Dispatch turns the runtime code into a compile-time constant, so each step runs the
            // same Infix or Prefix routine for that operation.
            Dispatch(op, [&](auto o) {
                constexpr unsigned Op = decltype(o)::value;
                if constexpr (Op <= kLastInfixCode)
                    r = Infix<Op, false>(u.Value, v.Value, ok);
                else
                    r = Prefix<Op>(v.Value, ok);
            });
            if (!ok)
                return Domain(op, u, v);
            if (!std::isfinite(r))
                return "переполнение: значение " + name + " слишком велико";
            // The result covers the operator's span and both operands' spans, so OperandText can
            // later quote the whole subexpression.
            const std::size_t begin = std::min({infix ? u.Begin : span.Begin, span.Begin, v.Begin});
            const std::size_t end = std::max({infix ? u.End : span.End, span.End, v.End});
            stack.push_back(Operand{r, begin, end, op});
        }
        // Reached when every step succeeds, so no particular reason was found.
        return "значение не определено";
    }

private:
    std::string_view Source(std::size_t begin, std::size_t end) const {
        return text_.substr(begin, end - begin);
    }

    // The text check tells better where an operand is missing than the code does; an
    // unknown word, which the compiler takes for an operator, is the likeliest cause.
    std::string MissingOperandReason(const std::string& name) const {
        // The whole text is checked again. A missing operand is preferred to an unknown word, and
        // within each kind the earliest problem in the text wins.
        const std::vector<TFormulaProblem> problems = CheckFormulaText(text_);
        for (const TFormulaProblemKind kind :
             {TFormulaProblemKind::MissingOperand, TFormulaProblemKind::UnknownWord})
            for (const TFormulaProblem& problem : problems)
                if (problem.Kind == kind)
                    return problem.Message;
        return "у " + name + " не хватает числа или выражения";
    }

    // The text of an operand as it can stand on one side of "pwr": the brackets its span cuts
    // through are taken in, and an operation that binds less tightly than "pwr" (on the
    // right: no more tightly) is bracketed.
    std::string OperandText(const Operand& operand, bool right) const {
        std::size_t begin = operand.Begin, end = operand.End;
        // Each pass widens the span by one bracket; the guard bounds how many passes can run.
        for (int guard = 0; guard < kMaxFormulaTokens; ++guard) {
            int depth = 0, lowest = 0;
            for (std::size_t i = begin; i < end; ++i) {
                depth += IsOpening(text_[i]) ? 1 : IsClosing(text_[i]) ? -1 : 0;
                lowest = std::min(lowest, depth);
            }
            // A negative lowest depth means the span holds a closer whose opener lies before it,
            // so begin moves back over spaces to that opener. An unclosed opener moves end forward
            // to its closer instead. When no bracket is there, the widening stops.
            if (lowest < 0) {
                std::size_t b = begin;
                while (b > 0 && text_[b - 1] == ' ')
                    --b;
                if (b == 0 || !IsOpening(text_[b - 1]))
                    break;
                begin = b - 1;
            } else if (depth > 0) {
                std::size_t e = end;
                while (e < text_.size() && text_[e] == ' ')
                    ++e;
                if (e == text_.size() || !IsClosing(text_[e]))
                    break;
                end = e + 1;
            } else {
                break;
            }
        }
        const unsigned pwrPriority = kOperations[kOpPwr].Priority;
        // Numbers and variables have Root 0 and get priority 99, so they count as binding the
        // tightest.
        const unsigned priority = operand.Root ? kOperations[operand.Root].Priority : 99u;
        std::string shown(Source(begin, end));
        if (right ? priority <= pwrPriority : priority < pwrPriority)
            shown = "(" + shown + ")";
        return shown;
    }

    std::string Domain(unsigned op, const Operand& u, const Operand& v) const {
        const std::string name = Quoted(kOperations[op].Name);
        const std::string argument = NumberInMessage(v.Value);
        switch (op) {
        case kOpDivide:
            return "деление на ноль";
        case kOpPower: {
            std::string reason = "дробная степень отрицательного числа";
            // When the exponent is whole, the message suggests writing the same power with "pwr",
            // with each side bracketed as needed.
            if (IsWhole(v.Value))
                reason += "; для целых степеней — " + OperandText(u, false) + " pwr " +
                          OperandText(v, true);
            return reason;
        }
        case kOpPwr:
            return "показатель степени в " + name + " должен быть целым, а он равен " + argument;
        case kOpRot:
            // A whole root index that still fails is reported as an index of zero.
            if (IsWhole(v.Value))
                return "корень нулевой степени (деление на ноль)";
            return "показатель корня в " + name + " должен быть целым, а он равен " + argument;
        case kOpCtn:
            // When the truncation is in range, the failure is put down to a zero tangent;
            // otherwise the argument is too large, as for tan.
            if (TruncInRange(v.Value))
                return "котангенс не определён: тангенс аргумента равен 0";
            [[fallthrough]];
        case kOpTan:
        case kOpFrc:
        case kOpInt:
            return "аргумент " + name + " слишком велик по модулю (" + argument + ")";
        case kOpArcsin:
        case kOpArccos:
            return name + " определён только от −1 до 1, а аргумент равен " + argument;
        case kOpLn:
        case kOpLg:
            return v.Value == 0 ? "логарифм нуля" : "логарифм отрицательного числа";
        case kOpFct:
            return "факториал определён для целых чисел от 0 до 170, а аргумент равен " + argument;
        default:
            return "значение " + name + " не определено";
        }
    }

    std::string_view text_;
    const TFormulaCode& code_;
    const TSourceSpan (&spans_)[kMaxFormulaTokens];
};

} // namespace

std::string NumberInMessage(double value) {
    // A leading ASCII hyphen is replaced with the typographic minus sign.
    std::string text = FormatNumber(value);
    if (!text.empty() && text[0] == '-')
        text.replace(0, 1, "−");
    return text;
}

std::string ShortenedForMessage(std::string_view text, std::size_t limit) {
    const auto characters = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return StartsCharacter(byte); }));
    // A text within the limit is returned whole, and so is any text when the limit is below 3.
    if (characters <= limit || limit < 3)
        return std::string(text);
    // Two thirds of what is kept from the beginning, where a formula's reading starts.
    const std::size_t head = (limit - 1) * 2 / 3;
    const std::size_t tail = limit - 1 - head;
    std::size_t headEnd = 0;
    // headEnd stops at the byte that starts character number head, so exactly head characters are
    // kept.
    for (std::size_t seen = 0; headEnd < text.size(); ++headEnd)
        if (StartsCharacter(text[headEnd]) && seen++ == head)
            break;
    std::size_t tailBegin = text.size();
    // The scan walks back from the end until it has passed tail character starts.
    for (std::size_t seen = 0; seen < tail;)
        if (StartsCharacter(text[--tailBegin]))
            ++seen;
    return std::string(text.substr(0, headEnd)) + "…" + std::string(text.substr(tailBegin));
}

std::vector<TFormulaProblem> CheckFormulaText(std::string_view text) {
    return TextCheck(text).Run();
}

std::optional<std::string> ExplainFormulaFailure(std::string_view text, double x, double n) {
    auto code = std::make_unique<TFormulaCode>();
    *code = TFormulaCode{};
    // The spans are filled in so that PointExplanation can quote the source of each step.
    TSourceSpan spans[kMaxFormulaTokens];
    CompileFormulaWithSpans(*code, text, spans);
    // n takes the same value at both points; every other slot stays zeroed.
    code->Var(kVarN) = TVariableSlot{n, n};
    double value1 = 0, value2 = 0;
    // Both points are x and y is 0; a success leaves nothing to explain.
    if (EvaluateFormula(*code, value1, value2, x, x, 0, 0))
        return std::nullopt;
    // An empty code has no step to rerun, so the first problem found in the text is given instead.
    if (code->Count == 0) {
        const std::vector<TFormulaProblem> problems = CheckFormulaText(text);
        return problems.empty() ? "формула пуста" : problems.front().Message;
    }
    return PointExplanation(text, *code, spans).Run(x);
}

} // namespace ornel
