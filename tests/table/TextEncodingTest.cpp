#include "table/TextEncoding.h"

#include <gtest/gtest.h>

namespace ornel {
namespace {

TEST(TextEncoding, Cp1251AndUtf8BothWays) {
    // "Таблица №1 Ёё" and a few punctuation marks of the upper half.
    EXPECT_EQ(Cp1251ToUtf8("\xD2\xE0\xE1\xEB\xE8\xF6\xE0 \xB9\x31 \xA8\xB8\x85\x88"),
              "Таблица №1 Ёё…€");
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToCp1251("Яя Ґ é \xFF\xC3"), "\xDF\xFF \xA5 ? ??");
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != 0x98)
            all += static_cast<char>(c);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

} // namespace
} // namespace ornel
