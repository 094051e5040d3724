/*
 * Checks the static formula checker `CheckFormulaText` and the point evaluator
 * `ExplainFormulaFailure` against fixed texts, with the decimal separator forced to '.'. Each
 * parameter holds a formula text and what it should yield: an ordered list of problems, each with
 * a kind, a start, a length and the exact message, or the reason a value is missing at a given x.
 * Both parameterised suites mix `SeparatorFixture` into their test class, so the process-wide
 * separator is set before each body runs and restored after it. Separate tests cover the
 * row-number overload and the shortening of long quoted text in messages.
 */
#include "formula/FormulaCheck.h"
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ornel {
namespace {

using Kind = TFormulaProblemKind;

// Not a gtest fixture by itself: it is a second base of the parameterised classes, so its
// constructor runs when gtest builds each test object, before the body, and its destructor runs
// after it. Cases such as "0,5*x" expect BadNumber only while '.' is the separator.
class SeparatorFixture {
protected:
    SeparatorFixture() : saved_(DecimalSeparator()) { SetDecimalSeparator('.'); }
    ~SeparatorFixture() { SetDecimalSeparator(saved_); }

private:
    // The separator in force before the test, so one test's setting never leaks into the next.
    char saved_;
};

// Begin and length count characters, so in "й+Sin" the word Sin starts at 2.
struct ExpectedProblem {
    Kind kind;
    int begin;
    int length;
    std::string message;
};

// The name becomes the gtest test name through the lambda at the end of the suite, so it must be
// unique and usable as an identifier.
struct TextCase {
    std::string name;
    std::string text;
    std::vector<ExpectedProblem> problems;
};

// Found by argument-dependent lookup, so gtest prints only the case name for a failing parameter
// and not the whole struct.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckFormulaTextTest : public SeparatorFixture, public ::testing::TestWithParam<TextCase> {};

// Problems are compared by position, so the checker must report them in the order the cases list
// them, which for these cases is their order in the text.
TEST_P(CheckFormulaTextTest, FindsTheProblemsWhereTheyStand) {
    const TextCase& c = GetParam();
    const std::vector<TFormulaProblem> problems = CheckFormulaText(c.text);
    // ASSERT stops the test on a count mismatch, so the loop below never indexes past the shorter
    // vector; the text is streamed to show which formula failed.
    ASSERT_EQ(problems.size(), c.problems.size()) << c.text;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        EXPECT_EQ(problems[i].Kind, c.problems[i].kind) << i;
        EXPECT_EQ(problems[i].Begin, c.problems[i].begin) << i;
        EXPECT_EQ(problems[i].Length, c.problems[i].length) << i;
        EXPECT_EQ(problems[i].Message, c.problems[i].message) << i;
    }
}

// Builds levels opening brackets, then x, then as many closing ones. For example, Nested(2) is
// "((x))", which has 2*levels+1 characters, so Nested(26) spans 53 characters, the TooLong span
// expected below.
std::string Nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '(') + "x" +
           std::string(static_cast<std::size_t>(levels), ')');
}

// The cases are grouped by problem kind, and the last lambda names each generated test after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Texts, CheckFormulaTextTest,
    ::testing::Values(
        // What reads as written gives nothing, the language's own idioms included.
        TextCase{"Clean", "1/(1+x pwr 2) - exp(-x) + sin(x)^2 + 2*(-x) + x^-1 + [x+1]", {}},
        TextCase{"Blank", "   ", {}},
        TextCase{"CapitalisedFunction",
                 "Sin x",
                 {{Kind::UnknownWord, 0, 3,
                   "неизвестное слово «Sin» (функции пишутся строчными: sin)"}}},
        TextCase{"CapitalisedOperator",
                 "x PWR 2",
                 {{Kind::UnknownWord, 2, 3,
                   "неизвестное слово «PWR» (функции пишутся строчными: pwr)"}}},
        TextCase{
            "CyrillicLetters",
            "х*сos x",
            {{Kind::UnknownWord, 0, 1, "неизвестное слово «х» (набрано русскими буквами: x)"},
             {Kind::UnknownWord, 2, 3, "неизвестное слово «сos» (набрано русскими буквами: cos)"}}},
        TextCase{"FunctionGluedToItsArgument",
                 "sinx",
                 {{Kind::UnknownWord, 0, 4,
                   "неизвестное слово «sinx» (аргумент отделяется пробелом или скобками: sin "
                   "x)"}}},
        TextCase{"LowercaseExponent",
                 "1e5",
                 {{Kind::UnknownWord, 1, 1,
                   "неизвестное слово «e» (порядок числа пишется заглавной E: 1E5)"}}},
        TextCase{"Pi",
                 "2*pi",
                 {{Kind::UnknownWord, 2, 2,
                   "неизвестное слово «pi» (числа π в языке нет: 3.14159265358979)"}}},
        TextCase{"PlainUnknownWord", "x+q", {{Kind::UnknownWord, 2, 1, "неизвестное слово «q»"}}},
        TextCase{"NumberBeforeVariable",
                 "2x",
                 {{Kind::MissingOperator, 0, 2, "\"2x\" читается как 2: умножение пишется 2*x"}}},
        TextCase{"VariableBeforeNumber",
                 "1 + x 2",
                 {{Kind::MissingOperator, 4, 3, "\"x 2\" читается как x: умножение пишется x*2"}}},
        TextCase{"BracketsSideBySide",
                 "(x+1)(x-1)",
                 {{Kind::MissingOperator, 4, 2,
                   "между «)» и «(» нет знака действия: умножение пишется )*("}}},
        TextCase{"NumberBeforeFunction",
                 "2sin x",
                 {{Kind::MissingOperator, 0, 4,
                   "между «2» и «sin» нет знака действия: умножение пишется 2*sin"}}},
        TextCase{"ExtraClosingBracket",
                 "2+3)*x",
                 {{Kind::UnbalancedBracket, 3, 1,
                   "лишняя закрывающая скобка: формула обрывается здесь и читается как 2"}}},
        TextCase{"ExtraClosingBracketAfterVariable",
                 "x) + Sin",
                 {{Kind::UnbalancedBracket, 1, 1,
                   "лишняя закрывающая скобка: формула обрывается здесь и читается как 0"}}},
        TextCase{"UnclosedBracket",
                 "sin(x+1",
                 {{Kind::UnbalancedBracket, 3, 1,
                   "скобка не закрыта: она закрывается в конце формулы"}}},
        TextCase{"TrailingOperator",
                 "x+",
                 {{Kind::MissingOperand, 1, 1, "после «+» не хватает числа или выражения"}}},
        TextCase{"LeadingOperator",
                 "*x",
                 {{Kind::MissingOperand, 0, 1, "перед «*» не хватает числа или выражения"}}},
        TextCase{"OperatorInEmptyBrackets",
                 "x*()",
                 {{Kind::MissingOperand, 1, 1, "после «*» не хватает числа или выражения"}}},
        TextCase{"FunctionAfterTighterOperator",
                 "2^sin x",
                 {{Kind::MissingOperand, 1, 1, "функция после «^» пишется в скобках: ^(sin …)"}}},
        TextCase{"FunctionOfFunction",
                 "sin cos x",
                 {{Kind::MissingOperand, 0, 3,
                   "у «sin» нет аргумента: функция от функции пишется со скобками, sin(cos …)"}}},
        TextCase{"FunctionAlone", "1+ln", {{Kind::MissingOperand, 2, 2, "у «ln» нет аргумента"}}},
        TextCase{"BracketsOnly",
                 "()",
                 {{Kind::MissingOperand, 0, 2, "в формуле нет ни числа, ни переменной"}}},
        TextCase{"MinusAfterFunction",
                 "sin -x",
                 {{Kind::MisreadMinus, 0, 5,
                   "минус после «sin» читается как вычитание (sin 0 − x): отрицательное "
                   "пишется в скобках, sin(-x)"}}},
        TextCase{"MinusAfterTimes",
                 "2*-x",
                 {{Kind::MisreadMinus, 1, 2,
                   "минус после «*» читается как вычитание (*0 − x): отрицательное пишется в "
                   "скобках, *(-x)"}}},
        TextCase{
            "OtherSeparator",
            "0,5*x",
            {{Kind::BadNumber, 0, 3, "число «0,5» не читается: дробная часть отделяется точкой"}}},
        TextCase{"NumberOutOfRange",
                 "1E999*x",
                 {{Kind::BadNumber, 0, 5, "число «1E999» вне допустимого диапазона"}}},
        TextCase{"TwoSeparators", "1.2.3", {{Kind::BadNumber, 0, 5, "число «1.2.3» не читается"}}},
        TextCase{"TooDeep",
                 Nested(26),
                 {{Kind::TooLong, 0, 53,
                   "формула слишком длинная: больше 250 элементов или 25 уровней скобок"}}},
        TextCase{"DeepButWithin", Nested(25), {}},
        // Places count characters, not bytes.
        TextCase{"PlacesAfterCyrillic",
                 "й+Sin",
                 {{Kind::UnknownWord, 0, 1, "неизвестное слово «й»"},
                  {Kind::UnknownWord, 2, 3,
                   "неизвестное слово «Sin» (функции пишутся строчными: sin)"}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// An empty reason means the formula has a value at x.
struct PointCase {
    std::string name;
    std::string text;
    double x;
    std::optional<std::string> reason;
};

void PrintTo(const PointCase& c, std::ostream* os) {
    *os << c.name;
}

// Same separator setup as the text checker, since the BadNumber case depends on '.' being the
// separator.
class ExplainFormulaFailureTest : public SeparatorFixture,
                                  public ::testing::TestWithParam<PointCase> {};

// Comparing the optionals checks both whether a reason exists and its exact wording.
TEST_P(ExplainFormulaFailureTest, SaysWhyThereIsNoValue) {
    const PointCase& c = GetParam();
    EXPECT_EQ(ExplainFormulaFailure(c.text, c.x), c.reason);
}

// Besides failures of evaluation at x, some cases expect text problems (bad number, missing
// argument, unknown word, empty text, brackets only) to come back as the reason too.
INSTANTIATE_TEST_SUITE_P(
    Points, ExplainFormulaFailureTest,
    ::testing::Values(
        PointCase{"Defined", "x ^ 2", 3, std::nullopt},
        PointCase{"PowerOfNegative", "x ^ 2", -3,
                  "дробная степень отрицательного числа; для целых степеней — x pwr 2"},
        PointCase{"FractionalPowerOfNegative", "x^0.5", -3, "дробная степень отрицательного числа"},
        PointCase{"PowerOfBracketedSum", "1 + (x-1)^(1+1)", 0,
                  "дробная степень отрицательного числа; для целых степеней — (x-1) pwr (1+1)"},
        PointCase{"PowerOfFunction", "3*(sin x)^2", -1,
                  "дробная степень отрицательного числа; для целых степеней — (sin x) pwr 2"},
        // The language reads sin(x)^2 as the sine of x^2.
        PointCase{"PowerUnderFunction", "3*sin(x)^2", -1,
                  "дробная степень отрицательного числа; для целых степеней — x pwr 2"},
        PointCase{"PowerOfNegation", "(-x)^3", 2,
                  "дробная степень отрицательного числа; для целых степеней — (-x) pwr 3"},
        PointCase{"DivisionByZero", "1/(x-2)", 2, "деление на ноль"},
        PointCase{"LogOfZero", "ln x", 0, "логарифм нуля"},
        PointCase{"LogOfNegative", "lg(x)", -1, "логарифм отрицательного числа"},
        PointCase{"ArcsinRange", "arcsin x", 2,
                  "«arcsin» определён только от −1 до 1, а аргумент равен 2"},
        PointCase{"WholeExponent", "x pwr 0.5", 2,
                  "показатель степени в «pwr» должен быть целым, а он равен 0.5"},
        PointCase{"ZeroRoot", "x rot 0", 2, "корень нулевой степени (деление на ноль)"},
        PointCase{"Factorial", "fct x", -1,
                  "факториал определён для целых чисел от 0 до 170, а аргумент равен −1"},
        PointCase{"Cotangent", "ctn x", 0, "котангенс не определён: тангенс аргумента равен 0"},
        PointCase{"Overflow", "exp x", 1000, "переполнение: значение «exp» слишком велико"},
        PointCase{"BadNumber", "0,5*x", 1,
                  "число «0,5» не читается: дробная часть отделяется точкой"},
        PointCase{"MissingArgument", "x+sin", 1, "у «sin» нет аргумента"},
        PointCase{"UnknownWordTakesAnOperand", "ln x + Sin", 1,
                  "неизвестное слово «Sin» (функции пишутся строчными: sin)"},
        PointCase{"Empty", "", 1, "формула пуста"},
        PointCase{"BracketsOnly", "()", 1, "в формуле нет ни числа, ни переменной"}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return info.param.name; });

// The third argument supplies the value of n. With n 0, x/n divides by zero; with n 2, the result
// is defined.
TEST(ExplainFormulaFailure, ReadsTheRowNumber) {
    EXPECT_EQ(ExplainFormulaFailure("x/n", 1, 0), "деление на ноль");
    EXPECT_EQ(ExplainFormulaFailure("x/n", 1, 2), std::nullopt);
}

// Without a limit, a 60-character text stays whole. With a limit, the expected results keep that
// many characters, the ellipsis included, with the rest split two to one between start and end.
// For example, limit 7 leaves 6, kept as 4 and 2.
TEST(ShortenedForMessage, KeepsShortTextsAndCutsLongOnesBetweenCharacters) {
    EXPECT_EQ(ShortenedForMessage("x pwr 2"), "x pwr 2");
    EXPECT_EQ(ShortenedForMessage(std::string(60, 'x')), std::string(60, 'x'));
    EXPECT_EQ(ShortenedForMessage("abcdefghij", 7), "abcd…ij");

    // 2000 characters alternating a Cyrillic letter and x, so a cut counted in bytes would land
    // inside a letter.
    std::string cyrillic;
    for (int i = 0; i < 1000; ++i)
        cyrillic += "яx";
    // Limit 10 leaves 9 characters besides the ellipsis: 6 from the start and 3 from the end.
    const std::string shown = ShortenedForMessage(cyrillic, 10);
    // Ten characters: six from the start, the ellipsis, three from the end, each whole.
    EXPECT_EQ(shown, "яxяxяx…xяx");
}

// A single unknown word of 100000 characters: the message must quote it shortened, while the
// problem still covers the whole word.
TEST(CheckFormulaText, QuotesAHugeWordShortened) {
    const std::string word(100'000, 'q');
    const std::vector<TFormulaProblem> problems = CheckFormulaText(word);
    ASSERT_FALSE(problems.empty());
    // substr keeps the failure output to 300 bytes even if the message is not shortened.
    EXPECT_LT(problems.front().Message.size(), 200u) << problems.front().Message.substr(0, 300);
    EXPECT_EQ(problems.front().Length, 100'000);
}

} // namespace
} // namespace ornel
