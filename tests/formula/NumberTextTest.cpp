/*
 * Tests the number text conversions: `FormatNumber` in general and fixed-digit forms, and
 * `ParseNumber` on typed and very long inputs. Both depend on a process-wide decimal separator.
 * Each parameterised test runs twice, once with '.' and once with ','. Expected texts are written
 * with '.' and rewritten by `WithSeparator`. The fixture saves the separator in SetUp and restores
 * it in TearDown. The plain tests cover non-finite values and setting the separator from the
 * locale.
 */
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace ornel {
namespace {

// Expected texts are written with '.' and turned into the separator under test.
std::string WithSeparator(std::string text, char separator) {
    // Only '.' is replaced; a ',' already in a text stays, which under the '.' run makes it a
    // foreign character.
    for (char& c : text)
        if (c == '.')
            c = separator;
    return text;
}

// The separator is global state, so each test sets the parameter's separator and puts the old one
// back even when an assertion fails.
class NumberTextTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override {
        saved_ = DecimalSeparator();
        SetDecimalSeparator(GetParam());
    }
    void TearDown() override { SetDecimalSeparator(saved_); }
    // The separator not under test, used to show that it is not accepted.
    char Foreign() const { return GetParam() == '.' ? ',' : '.'; }
    char saved_ = '.';
};

// Up to 15 significant digits. Plain notation is used from 1E-4 up to just under 1E15, E notation
// outside that range. The exponent is chosen after rounding: 999999999999999.9 rounds to 16 nines'
// carry, giving 1E15, and 0.0000999… rounds up to 0.0001. Negative zero prints as "0".
TEST_P(NumberTextTest, FormatsGeneralWithFifteenDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {5, "5"},
        {-10, "-10"},
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {2.5e20, "2.5E20"},
        {3 * 0.1, "0.3"},
        {0.1 + 0.2, "0.3"},
        {0.0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {-1234.5, "-1234.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.000123, "0.000123"},
        {1e14, "100000000000000"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"}, // rounds to 15 digits first
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {0.000099999999999999999, "0.0001"},
        {-3.5e-7, "-3.5E-7"},
        {1e300, "1E300"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value), WithSeparator(c.text, GetParam())) << c.text;
}

// A digit count below one is treated as one, and one above 15 gives the general 15-digit text.
// Rounding to 3 digits keeps plain notation with zeros (223000), unless scientific is asked for.
TEST_P(NumberTextTest, FormatsRoundedToFewerDigits) {
    const struct {
        double value;
        int digits;
        bool scientific;
        const char* text;
    } cases[] = {
        {1.0 / 3, 6, false, "0.333333"},
        {223076.923076923, 7, false, "223076.9"},
        {223076.923076923, 3, false, "223000"}, // the magnitude stays right
        {9.99, 2, false, "10"},                 // rounding carries into a new digit
        {1.74358974358974e-5, 4, false, "1.744E-5"},
        {1e14, 1, true, "1E14"},
        {-0.5, 3, true, "-5E-1"},
        {123.0, 0, false, "100"}, // fewer than one digit is one
        {1.0 / 3, 40, false, "0.333333333333333"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.digits, c.scientific), WithSeparator(c.text, GetParam()))
            << c.text;
}

// Accepted forms: surrounding spaces, a sign, a separator at either end, and either case of e.
// Underflow such as 1e-400 reads as 0, while anything beyond the largest double is rejected.
TEST_P(NumberTextTest, ParsesTypedNumbers) {
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"1.5", 1.5},
        {" 1.5 ", 1.5},
        {"-2", -2},
        {"+3", 3},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-3", 0.001},
        {"2.5e+2", 250},
        {"007", 7},
        {"0.000", 0},
        {"1e-400", 0},
        {"-0", 0},
        {"12345678901234567890", 12345678901234567890.0},
        {"0.1", 0.1},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const auto& c : accepted) {
        const auto value = ParseNumber(WithSeparator(c.text, GetParam()));
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    const char* rejected[] = {"",      "   ",    ".",       "1.2.3", "1e",    "1e+",  "e5",
                              "1e999", "-1e999", "1.8e308", "abc",   "1 2",   "0x10", "inf",
                              "nan",   "--1",    "1-",      "1e5.5", "1,5e3x"};
    for (const char* text : rejected)
        EXPECT_FALSE(ParseNumber(WithSeparator(text, GetParam())).has_value()) << text;

    // The other separator is not a separator.
    std::string foreign = "1.5";
    // "1.5" with the other separator put in its middle.
    foreign[1] = Foreign();
    EXPECT_FALSE(ParseNumber(foreign).has_value());
}

// The digit runs are longer than any short buffer, so the magnitude must still come from the full
// count of digits.
TEST_P(NumberTextTest, ParsesLongDigitRuns) {
    // Far more digits than the converter keeps; the magnitude must survive.
    EXPECT_EQ(*ParseNumber("1" + std::string(300, '0')), 1e300);
    // A 1 followed by 400 zeros is 1E400, beyond the double range, so it is rejected like 1e999.
    EXPECT_FALSE(ParseNumber("1" + std::string(400, '0')).has_value());
    EXPECT_EQ(*ParseNumber(WithSeparator("0." + std::string(400, '0') + "1", GetParam())), 0);
    EXPECT_DOUBLE_EQ(*ParseNumber(WithSeparator("0." + std::string(600, '3'), GetParam())),
                     1.0 / 3);

    // Halfway between 1 and the next double: ties to even give 1, and any non-zero digit after
    // it, however far, rounds up.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    const double above = std::nextafter(1.0, 2.0);
    // The deciding digit is placed 0, 450 and 2000 places after the halfway value, so a parser
    // that drops distant digits would round to 1. The "e0" form checks that an exponent after the
    // run does not change this.
    for (const std::size_t zeros : {0, 450, 2000}) {
        SCOPED_TRACE(zeros);
        const std::string tail = std::string(zeros, '0') + "1";
        EXPECT_EQ(*ParseNumber(WithSeparator(half + std::string(zeros, '0'), GetParam())), 1.0);
        EXPECT_EQ(*ParseNumber(WithSeparator(half + tail, GetParam())), above);
        EXPECT_EQ(*ParseNumber(WithSeparator(half + tail + "e0", GetParam())), above);
    }
}

// Each value here has a 15-digit text that reads back as exactly the same double.
TEST_P(NumberTextTest, FormattedNumbersReadBack) {
    const double values[] = {5,      -10,        0.5,      1e-5, 2.5e20,          123.456,
                             1e-300, 987654.321, -7.25e15, 0.1,  12345678901234.5};
    for (double v : values) {
        const auto read = ParseNumber(FormatNumber(v));
        ASSERT_TRUE(read.has_value()) << FormatNumber(v);
        EXPECT_EQ(*read, v) << FormatNumber(v);
    }
}

// Names the two runs Point and Comma.
INSTANTIATE_TEST_SUITE_P(Separators, NumberTextTest, ::testing::Values('.', ','),
                         [](const auto& info) {
                             return std::string(info.param == '.' ? "Point" : "Comma");
                         });

// Non-finite values use fixed uppercase texts rather than numbers.
TEST(NumberText, NonFiniteValuesHaveTexts) {
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(FormatNumber(std::numeric_limits<double>::quiet_NaN()), "NAN");
}

TEST(NumberText, LocaleSeparatorLeavesProcessLocaleAlone) {
    const char saved = DecimalSeparator();
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    InitDecimalSeparatorFromLocale();
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    EXPECT_TRUE(DecimalSeparator() == '.' || DecimalSeparator() == ',');
    // Any character other than '.' and ',' resets the separator to '.'.
    SetDecimalSeparator(';'); // only '.' and ',' separate decimals
    EXPECT_EQ(DecimalSeparator(), '.');
    SetDecimalSeparator(saved);
}

} // namespace
} // namespace ornel
