/*
 * Splits pasted text into lines and tab-separated fields and reads each field as a number,
 * recording every field with its 0-based position. ReadField classifies one field, and
 * ParsePastedText walks the text and stops at the first field that is not a number.
 */
#include "table/PastedText.h"

#include "formula/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace ornel {

namespace {

enum class TField { Empty, Number, Bad };

// A field of spaces only, or of nothing at all, is Empty. With a comma as the separator, a field
// such as 2.5 that holds a point and no comma is rewritten to 2,5 before ParseNumber; one with
// both signs is passed as it stands.
TField ReadField(std::string_view field, double& value) {
    if (field.find_first_not_of(' ') == std::string_view::npos)
        return TField::Empty;
    std::optional<double> number;
    if (DecimalSeparator() == ',' && field.find('.') != std::string_view::npos &&
        field.find(',') == std::string_view::npos) {
        std::string text(field);
        std::replace(text.begin(), text.end(), '.', ',');
        number = ParseNumber(text);
    } else {
        number = ParseNumber(field);
    }
    if (!number)
        return TField::Bad;
    value = *number;
    return TField::Number;
}

} // namespace

bool ParsePastedText(std::string_view text, TPastedText& pasted, TPastedTextError& error) {
    // Cleared first, so on false pasted holds only the fields before the bad one.
    pasted = TPastedText();
    // Lines and fields are counted in ints.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::length_error("pasted text of more than 2 GiB");
    std::size_t start = 0;
    int lineNumber = 0;
    // The loop ends once start reaches the end, so a final break opens no empty line. Two breaks
    // in a row still yield a line with one empty field.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int fieldNumber = 0;
        std::size_t from = 0;
        // Every line yields at least one field, even an empty line; a tab at the end of a line
        // yields one more, empty field.
        for (;;) {
            const std::size_t tab = line.find('\t', from);
            const std::string_view field =
                line.substr(from, tab == std::string_view::npos ? tab : tab - from);
            double value = 0.0;
            const TField kind = ReadField(field, value);
            if (kind == TField::Bad) {
                error.Line = lineNumber + 1;
                error.Field = fieldNumber + 1;
                error.Text = std::string(field);
                return false;
            }
            TPastedField& pastedField = pasted.Fields.emplace_back();
            pastedField.Line = lineNumber;
            pastedField.Field = fieldNumber;
            if (kind == TField::Number)
                pastedField.Value = value;
            if (tab == std::string_view::npos)
                break;
            // A single tab anywhere in the text clears OneFieldPerLine for the whole paste.
            pasted.OneFieldPerLine = false;
            ++fieldNumber;
            from = tab + 1;
        }
        ++lineNumber;
        if (end == std::string_view::npos)
            break;
        // A \r directly followed by \n is one break, so text with \r\n endings is not read as
        // having empty lines between its lines.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return true;
}

} // namespace ornel
