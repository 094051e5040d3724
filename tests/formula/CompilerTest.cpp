/*
 * Checks the formula compiler by rendering the token record it produces back to text and comparing
 * that with the expected postfix order. Render turns each token into a short word. The fixture
 * compiles under a chosen decimal separator and restores the process-wide separator after each
 * test. The tests cover operator priority and brackets, how literals are read, failed literals
 * becoming NaN, the variable slots staying untouched, and the limits on token count and bracket
 * depth past which compilation yields the empty code.
 */
#include "formula/Formula.h"
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace ornel {
namespace {

// The code as text: numbers by value ("nan" for a failed literal), variables by letter,
// operators and functions by name.
std::string Render(const TFormulaCode& code) {
    // Tokens are joined by single spaces, so an empty code renders as the empty string, which the
    // tables use for blank or rejected input.
    std::string text;
    for (int i = 0; i < code.Count; ++i) {
        const TFormulaToken& token = code.Tokens[i];
        if (!text.empty())
            text += ' ';
        // Code 0 is a number token; an unrecognised word is also code 0 with value 0, so it shows
        // as "0".
        if (token.Code == 0) {
            if (std::isnan(token.Value)) {
                text += "nan";
            } else {
                char buffer[32];
                // to_chars with no format gives the shortest text that reads back to the same
                // double, so 1E-5 renders as "1e-05" and 2,5E-1 as "0.25".
                text.append(buffer, std::to_chars(buffer, buffer + 32, token.Value).ptr);
            }
        } else if (token.Code >= kVarX && token.Code <= kVarN) {
            // Relies on the variable codes from kVarX to kVarN being consecutive, in the order x,
            // y, z, t, n.
            text += "xyztn"[token.Code - kVarX];
        } else if (token.Code < 24) {
            text += kFormulaNames[token.Code];
        } else {
            // Codes beyond the named range are printed with a question mark instead of indexing
            // past kFormulaNames.
            text += "?" + std::to_string(token.Code);
        }
    }
    return text;
}

class CompilerTest : public ::testing::Test {
protected:
    // The separator is global state; saving it here and restoring it in TearDown keeps a test that
    // switches to ',' from changing how later tests read literals.
    void SetUp() override { saved_ = DecimalSeparator(); }
    void TearDown() override { SetDecimalSeparator(saved_); }
    // Each call sets the separator afresh, so the default '.' holds unless a case passes another.
    std::string Compile(const std::string& text, char separator = '.') {
        SetDecimalSeparator(separator);
        CompileFormula(*code_, text);
        return Render(*code_);
    }
    std::unique_ptr<TFormulaCode> code_ = std::make_unique<TFormulaCode>();
    char saved_ = '.';
};

TEST_F(CompilerTest, ProducesPostfixCode) {
    const struct {
        std::string text;
        const char* tokens;
    } cases[] = {
        // priorities, associativity and the bracket rules
        {"x pwr 2", "x 2 pwr"},
        {"1+2*x", "1 2 x * +"},
        {"(1+2)*x", "1 2 + x *"},
        {"exp(x)/x", "x exp x /"},
        {"2^-1", "2 -1 ^"},
        {"x+1", "x 1 +"},
        {"x-1", "x 1 -"},
        {"x*-2", "x -2 *"},
        {"sin(x)^2", "x 2 ^ sin"},
        {"sin x^2", "x 2 ^ sin"},
        {"(sin x)^2", "x sin 2 ^"},
        {"abs x^2", "x abs 2 ^"},
        {"2^3^2", "2 3 ^ 2 ^"},
        {"8/2/2", "8 2 / 2 /"},
        {"1-2+3", "1 2 - 3 +"},
        {"sin cos x", "sin x cos"},
        {"sin(cos x)", "x cos sin"},
        {"x rot 3", "x 3 rot"},
        {"fct n", "n fct"},
        {"(x+1]", "x 1 +"},
        {"[x+1)*2", "x 1 + 2 *"},
        {"(x+1", "x 1 +"},
        {"X", "x"},
        {"N", "n"},
        {"y+Z+t", "y z + t +"},
        {std::string(200, ' ') + "x", "x"},
        // words and unrecognised words (code 0, priority 0)
        {"Sin x", "x 0"},
        {"1+pi", "1 + 0"}, // "pi" (priority 0) pops the waiting "+" before its operand
        {"x2", "x 2"},
        {"2x", "2 x"},
        {"%5", "5 0"},
        {"x\t", "0"}, // a tab is part of the word
        {"1e5", "1 5 0"},
        // literals
        {"1E-5", "1e-05"},
        {"1E5", "1e+05"},
        {"2E+3", "2 3 +"},
        {"2E", "2"},
        {"2E-", "2"},
        {"-2", "-2"},
        {".", "0"},
        {".5E1", "5"},
        // failed literals: a lone "-" is 0 and then the infix minus, anything else is NaN
        {"-x", "0 x -"},
        {"exp(-x)", "0 x - exp"},
        {"-(x+1)", "0 x 1 + -"},
        {"2*-x", "2 0 * x -"},
        {"0,5", "nan 5"},
        {"1.2.3", "nan 3"},
        {"1E999", "nan 9"},
        {"1E5E", "nan nan"},
        {"E", "nan"},
        {"Ex", "nan x"},
        {"x+,", "x nan +"},
        // failure handling
        {"2+3)", "2"},
        {")", "0"},
        {"x)", "0"},
        {"(x))", "0"},
        {"", ""},
        {"     ", ""},
        {"()", ""},
        {"[]([])", ""},
    };
    // A failed expectation quotes the source text, so leading blanks and the empty input stay
    // visible in the message.
    for (const auto& c : cases)
        EXPECT_EQ(Compile(c.text), c.tokens) << '"' << c.text << '"';
}

TEST_F(CompilerTest, ReadsLiteralsWithTheCurrentSeparator) {
    // With ',' the comma joins the literal, while '.' ends "0." as a failed literal (NaN) and
    // starts a new one at 5; a lone current separator reads as 0, the other character alone fails.
    EXPECT_EQ(Compile("0,5", ','), "0.5");
    EXPECT_EQ(Compile("0.5", ','), "nan 5");
    EXPECT_EQ(Compile(",", ','), "0");
    EXPECT_EQ(Compile(".", ','), "nan");
    EXPECT_EQ(Compile("x pwr 2,5E-1", ','), "x 0.25 pwr");
    EXPECT_EQ(Compile("0.5", '.'), "0.5");
    EXPECT_EQ(Compile(",", '.'), "nan");
    EXPECT_EQ(Compile("0,5E", '.'), "nan nan");
}

TEST_F(CompilerTest, LeavesVarsAloneAndClearsOldTokens) {
    for (int i = 0; i < kVariableSlotCount; ++i)
        code_->Vars[i] = TVariableSlot{i + 0.5, -i - 0.5};
    code_->Count = 200;
    for (TFormulaToken& token : code_->Tokens)
        token = TFormulaToken{7, 3.0};
    const auto before = std::make_unique<TFormulaCode>(*code_);
    EXPECT_EQ(Compile("x+1"), "x 1 +");
    // The slots were filled with distinct values per index, so any write by the compiler would
    // show in this byte comparison.
    EXPECT_EQ(std::memcmp(code_->Vars, before->Vars, sizeof code_->Vars), 0);
    // "x 1 +" fills tokens 0 to 2; every token after them, set to code 7 and value 3 beforehand,
    // must be back to zero.
    for (int i = 3; i < kMaxFormulaTokens; ++i) {
        EXPECT_EQ(code_->Tokens[i].Code, 0);
        EXPECT_EQ(code_->Tokens[i].Value, 0.0);
    }
}

TEST_F(CompilerTest, FormulasBeyondTheRecordCompileToTheEmptyCode) {
    // 125 x and 124 "+" make 249 tokens; "abs" makes 250, one more "+x" 251.
    std::string sum = "x";
    for (int i = 1; i < 125; ++i)
        sum += "+x";
    // The limit rejects the whole formula rather than truncating it: 249 and 250 tokens compile in
    // full, 251 leave Count at 0.
    CompileFormula(*code_, sum);
    EXPECT_EQ(code_->Count, 249);
    CompileFormula(*code_, "abs " + sum);
    EXPECT_EQ(code_->Count, 250);
    CompileFormula(*code_, sum + "+x");
    EXPECT_EQ(code_->Count, 0);

    // 25 bracket levels are the most the 8-bit priorities allow.
    CompileFormula(*code_, std::string(25, '(') + "x+1" + std::string(25, ')'));
    EXPECT_EQ(Render(*code_), "x 1 +");
    CompileFormula(*code_, std::string(26, '(') + "x+1" + std::string(26, ')'));
    EXPECT_EQ(code_->Count, 0);
    // An unclosed run of 10000 brackets passes the depth limit long before the text ends and still
    // yields the empty code.
    CompileFormula(*code_, std::string(10000, '('));
    EXPECT_EQ(code_->Count, 0);

    // Brackets closed and opened again never exceed the depth.
    std::string flat;
    for (int i = 0; i < 100; ++i)
        flat += "(x)";
    // Depth counts only brackets still open, so 100 closed groups in a row give 100 tokens, one x
    // each.
    CompileFormula(*code_, flat);
    EXPECT_EQ(code_->Count, 100);

    std::string huge;
    for (int i = 0; i < 5000; ++i)
        huge += "sin(x+";
    // 5000 nested "sin(x+" overrun both the depth and the token room; the result is again the
    // empty code, not a partial one.
    CompileFormula(*code_, huge);
    EXPECT_EQ(code_->Count, 0);
}

} // namespace
} // namespace ornel
