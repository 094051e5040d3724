/*
 * Converts between Windows-1251 bytes and UTF-8, and finds where a text stops being well-formed
 * UTF-8. Cp1251ToUtf8 turns each byte into a code point through Cp1251CodePoint and encodes it
 * with AppendUtf8. Utf8ToCp1251 goes the other way: DecodeUtf8 reads one sequence at a time, and
 * the result is mapped back by range first, then by a search of the 64-entry table.
 * FirstInvalidUtf8 does its own validation and shares no state with the converters.
 */
#include "table/TextEncoding.h"

#include <optional>

namespace ornel {

namespace {

// Code points of cp1251 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

char32_t Cp1251CodePoint(unsigned char c) {
    if (c < 0x80)
        return c;
    if (c >= 0xC0)
        return 0x0410 + (c - 0xC0);
    // Only 0x80..0xBF reach here, so the index is 0..63.
    return kCp1251High[c - 0x80];
}

// Every code point it receives fits in 16 bits, since it comes from ASCII, the U+0410 range or a
// char16_t table, so three bytes at most are needed. For example, byte 0xC1 gives U+0411, which is
// written as 0xD0 0x91.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at text[pos]; advances pos. Malformed input gives nullopt and
// advances by one byte.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        ++pos;
        return std::nullopt;
    }
    // This needs extra bytes after the lead. With a size of 2, a pos of 0 and an extra of 2, the
    // check 2 >= 2 rejects the truncated sequence.
    if (pos + extra >= text.size()) {
        ++pos;
        return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(text[pos + k]);
        if ((c & 0xC0) != 0x80) {
            ++pos;
            return std::nullopt;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // The minimum for each length refuses overlong forms. C0 80 decodes to 0, which is below 0x80,
    // so it gives nullopt.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return std::nullopt;
    }
    pos += extra + 1;
    return cp;
}

} // namespace

std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    // Cyrillic letters take two UTF-8 bytes each; a table entry at or above U+0800 takes three and
    // grows the string past this reserve.
    out.reserve(text.size() * 2);
    for (const char c : text)
        AppendUtf8(out, Cp1251CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::optional<char32_t> cp = DecodeUtf8(text, pos);
        // Any code point that finds no cp1251 byte, and any malformed sequence, stays '?'.
        char byte = '?';
        if (cp && *cp < 0x80) {
            byte = static_cast<char>(*cp);
        } else if (cp && *cp >= 0x0410 && *cp <= 0x044F) {
            byte = static_cast<char>(0xC0 + (*cp - 0x0410));
        } else if (cp && *cp != 0xFFFD) {
            for (int k = 0; k < 64; ++k)
                if (kCp1251High[k] == *cp) {
                    byte = static_cast<char>(0x80 + k);
                    break;
                }
        }
        out += byte;
    }
    return out;
}

std::optional<std::size_t> FirstInvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned min = 0;
        unsigned code = 0;
        // The lead bytes C0, C1 and F5..FF are refused here, because a sequence with those leads
        // would be overlong or above U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return i;
        }
        // Fewer than more bytes remain after the lead. For "\xE2\x82", the check 2 <= 2 returns 0.
        if (text.size() - i <= static_cast<std::size_t>(more))
            return i;
        for (int k = 1; k <= more; ++k) {
            const unsigned char t = byte(i + static_cast<std::size_t>(k));
            if ((t & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (t & 0x3F);
        }
        // This is still needed after the lead check: E0 80 80 is overlong, ED A0 80 is a
        // surrogate, and F4 90 80 80 is above U+10FFFF.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += static_cast<std::size_t>(more) + 1;
    }
    return std::nullopt;
}

} // namespace ornel
