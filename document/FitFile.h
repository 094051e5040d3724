#pragma once
// What a table file cannot hold and the document still is: its approximations, the names of
// its series and the titles of its figure. They are kept beside the table, in NAME.quor.fit,
// a small UTF-8 text of ours that people can read and compare line by line:
//
//     # ORNEL+: аппроксимации, имена и подписи к таблице «cooling.quor»
//     ornel-fit 1
//     table-bytes = 152
//
//     [F0]
//     series = 2
//     functions = 3
//     f0 = 1
//     ...
//     [document]
//     legend = yes
//     title-x = t, мин
//     name-2 = T, °C
//
// The first line that is neither blank nor a comment names the format and its version; a
// later version that reads differently gets a new number, and this reader refuses it. Keys
// it does not know, and whole blocks it does not know, are kept and written back, so that
// what a newer program adds survives a save by this one. The table file itself never
// changes: a table saved with approximations has the same bytes as one saved without.

#include "approx/Approximation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ornel {

class TQuorTable;

constexpr int kFitFormatVersion = 1;
// More approximations than anyone fits by hand; a file with more is refused before it can
// ask for the memory of a million records.
constexpr int kMaxFitApproximations = 1000;
// A .fit is a few kilobytes; one larger than this is not one of ours.
constexpr std::int64_t kMaxFitFileBytes = 16 << 20;

// A key this version does not know, as it was written (value unescaped).
struct TFitExtra {
    std::string Key;
    std::string Value;
};

struct TFitApproximation {
    // Texts (cp1251, as the records hold them) compiled, colour, width, curve shown,
    // automatic recalculation, function count and series (-1 for none). Coefficients are not
    // kept: a record that was fitted is fitted again to the table it is opened with.
    TFunctionRecord Record;
    bool Fitted = false;
    std::vector<TFitExtra> Extra;
};

// A block this version does not know, kept whole.
struct TFitBlock {
    std::string Name;
    std::vector<TFitExtra> Keys;
};

struct TFitDocument {
    std::vector<TFitApproximation> Approximations;
    bool Legend = false;
    std::string TitleX; // UTF-8
    std::string TitleY;
    std::string XName;                               // UTF-8; empty: none
    std::map<std::int32_t, std::string> SeriesNames; // series number (from 1) -> name, UTF-8
    // The size of the table file the .fit was written with; -1 when not known. A table of
    // another size was saved without its .fit (by another program, or a save cut short).
    std::int64_t TableBytes = -1;
    std::vector<TFitExtra> Extra; // unknown keys of the document block and of the header
    std::vector<TFitBlock> Blocks;

    // Nothing a .fit would hold: saving then writes none.
    bool Empty() const;
};

// The text of a .fit; tableName (UTF-8) only names the table in the comment line.
std::string WriteFitText(const TFitDocument& document, std::string_view tableName = {});

// Reads a .fit text; all or nothing. False, with the document untouched and problem saying
// what and where in Russian («строка 7: неизвестное значение «maybe» у ключа «curve»»), when
// the text is not UTF-8, names another format or version, or is damaged.
bool ReadFitText(std::string_view text, TFitDocument& document, std::string& problem);

// NAME.quor -> NAME.quor.fit
std::string FitFileName(const std::string& tableFileName);

// #RRGGBB for an RGB colour (the record keeps red in the low byte); a system colour as its
// number, 0x8000000N: the colour as the .fit file and the tool's listing write it.
std::string ColorText(std::uint32_t color);

enum class TFitRead {
    Missing, // no .fit beside the table
    Read,
    Bad, // there is one, but it cannot be read: problem says why
};
// Reads the .fit beside a table file. Input errors count as Bad: a .fit never keeps its
// table from opening.
TFitRead ReadFitFile(const std::string& tableFileName, TFitDocument& document,
                     std::string& problem);

// Fits a document read from a .fit to the table it is opened with: approximations bound to
// a series the table lacks are unbound, names beyond the last series dropped. Gives what
// was changed, one Russian line each.
std::vector<std::string> FitToTable(TFitDocument& document, const TQuorTable& table,
                                    std::int64_t tableBytes);

// Saves a table and its .fit as one document. Both are written to temporary files first;
// only when both are complete does the table take its place, and the .fit right after it.
// A failure before that point leaves both old files as they were. document null (nothing to
// keep) removes a .fit left from an earlier save, so that it cannot come back with the
// table. betweenFiles runs after the table's temporary file is complete and before the .fit
// is written: tests stop the save there. Raises TFileError.
void SaveTableWithFit(const TQuorTable& table, const std::string& fileName,
                      const TFitDocument* document,
                      const std::function<void()>& betweenFiles = nullptr);

} // namespace ornel
