#pragma once
// Shared by the evaluator tests: a fixture with the '.' separator and a code record on the
// heap, and the random codes of the invariant tests.

#include "formula/Formula.h"
#include "formula/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace ornel {

class FormulaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DecimalSeparator();
        SetDecimalSeparator('.');
    }
    void TearDown() override { SetDecimalSeparator(saved_); }
    std::unique_ptr<TFormulaCode> code_ = std::make_unique<TFormulaCode>();
    char saved_ = '.';
};

// Random bytes for the whole record; unless raw, then 1 to 12 tokens: operators (valid or
// not), the variables x to n, and literals drawn from values.
template <std::size_t N>
void RandomCode(std::mt19937_64& random, TFormulaCode& code, bool raw, const double (&values)[N]) {
    std::uint64_t bits[sizeof(TFormulaCode) / 8 + 1];
    for (auto& b : bits)
        b = random();
    std::memcpy(&code, bits, sizeof(TFormulaCode));
    if (raw)
        return;
    code.Count = static_cast<std::uint8_t>(random() % 12 + 1);
    for (int i = 0; i < code.Count; ++i) {
        const auto pick = random() % 8;
        code.Tokens[i].Code = static_cast<std::uint8_t>(pick < 3   ? random() % 24
                                                        : pick < 5 ? 101 + random() % 6
                                                                   : 0);
        code.Tokens[i].Value = values[random() % N];
    }
}

} // namespace ornel
