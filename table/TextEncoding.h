#pragma once
// Windows-1251, the 8-bit texts of table files (titles and formulas), to UTF-8 and back.

#include <string>
#include <string_view>

namespace ornel {

// The one unassigned code 0x98 reads as U+FFFD; characters cp1251 cannot hold, and malformed
// UTF-8, become '?'.
std::string Cp1251ToUtf8(std::string_view text);
std::string Utf8ToCp1251(std::string_view text);

} // namespace ornel
