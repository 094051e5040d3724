#pragma once
// Text pasted into the grid: lines of tab-separated numbers as spreadsheets and the grid's
// own copy put them on the clipboard.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

// One field of the pasted text: its line and its place in the line (both from 0), and its
// number; none for an empty field.
struct TPastedField {
    int Line;
    int Field;
    std::optional<double> Value;
};

struct TPastedText {
    std::vector<TPastedField> Fields; // in the order of the text
    bool OneFieldPerLine = true;      // every line holds a single field (a column)
};

// The field that is not a number: its line and field (both from 1) and its text.
struct TPastedTextError {
    int Line = 0;
    int Field = 0;
    std::string Text;
};

// Reads the text as lines of tab-separated fields. "\r\n", "\n" and "\r" all break lines, as
// the desktop's programs use any of them; a break at the very end only closes the last line
// (spreadsheets end every line with one). Blanks alone count as an empty field. Numbers are
// read with the user's decimal separator (ParseNumber); with a comma as that separator a point
// is read as the separator too: text from programs that always write a point is then taken as
// meant, and a comma never groups thousands in the user's own numbers. With a point as the
// separator a comma is refused rather than guessed, since text written with that separator
// uses the comma to group thousands ("1,250" is 1250). False, with error filled, at the first
// field that is not a number.
bool ParsePastedText(std::string_view text, TPastedText& pasted, TPastedTextError& error);

} // namespace ornel
