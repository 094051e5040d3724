// The grid's paste parser: every field it takes as a number is the one strtod makes of it
// (with the decimal point), and the numbers written back as text parse to the same fields.

#include "formula/NumberText.h"
#include "table/PastedText.h"
#include "table/TextTable.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The typed-number parser against strtod for one field.
void CompareWithStrtod(std::string field) {
    ornel::SetDecimalSeparator('.');
    const std::optional<double> value = ornel::ParseNumber(field);
    if (!value)
        return;
    // Blanks around a typed number are allowed; strtod takes leading ones only.
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t'))
        field.pop_back();
    char* end = nullptr;
    const double expected = std::strtod(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !SameBits(*value, expected))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool cLocale = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)cLocale;
    if (size == 0)
        return 0;
    // The first byte chooses the user's decimal separator.
    const char separator = data[0] % 2 == 0 ? '.' : ',';
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Every piece between tabs and line breaks, as a typed number.
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t stop = std::min(text.find_first_of("\t\r\n", start), text.size());
        CompareWithStrtod(text.substr(start, stop - start));
        start = stop + 1;
    }

    ornel::SetDecimalSeparator(separator);
    ornel::TPastedText pasted;
    ornel::TPastedTextError error;
    if (!ornel::ParsePastedText(text, pasted, error)) {
        if (error.Line < 1 || error.Field < 1)
            __builtin_trap();
        return 0;
    }
    // The fields written back, each line's fields between tabs and every line ended: the
    // same fields again.
    std::string written;
    for (std::size_t k = 0; k < pasted.Fields.size(); ++k) {
        const ornel::TPastedField& field = pasted.Fields[k];
        if (k > 0)
            written += field.Line != pasted.Fields[k - 1].Line ? '\n' : '\t';
        if (field.Value) {
            if (!std::isfinite(*field.Value))
                __builtin_trap();
            std::string number = ornel::RoundTripNumber(*field.Value);
            std::replace(number.begin(), number.end(), '.', separator);
            written += number;
        }
    }
    if (!pasted.Fields.empty())
        written += '\n';
    ornel::TPastedText again;
    if (!ornel::ParsePastedText(written, again, error) ||
        again.Fields.size() != pasted.Fields.size())
        __builtin_trap();
    for (std::size_t k = 0; k < again.Fields.size(); ++k) {
        const ornel::TPastedField& a = pasted.Fields[k];
        const ornel::TPastedField& b = again.Fields[k];
        if (a.Line != b.Line || a.Field != b.Field || a.Value.has_value() != b.Value.has_value() ||
            (a.Value && !SameBits(*a.Value, *b.Value)))
            __builtin_trap();
    }
    return 0;
}
