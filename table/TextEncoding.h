#pragma once
// Windows-1251, the 8-bit texts of table files (titles and formulas), to UTF-8 and back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ornel {

// The one unassigned code 0x98 reads as U+FFFD; characters cp1251 cannot hold, and malformed
// UTF-8, become '?'.
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

// The offset of the first byte that is not part of well-formed UTF-8 (overlong forms,
// surrogates and code points beyond U+10FFFF are not); none when the whole text is.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text);
inline bool IsUtf8(std::string_view text) {
    return !FirstInvalidUtf8(text);
}

} // namespace ornel
