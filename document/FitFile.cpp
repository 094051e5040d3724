/*
 * Reads and writes the .fit side file kept beside a table. It is UTF-8 key = value text holding
 * the approximations, axis titles, series names and any keys or blocks the reader does not know,
 * which survive a rewrite. ReadFitText parses into a local document that holds only formula texts
 * until the whole file has parsed. It then compiles each record, marks it Failed and moves the
 * result into the caller's document, so a bad file leaves that document as it was.
 * SaveTableWithFit writes the table and the .fit together and stamps the .fit with the table's
 * byte count, which FitToTable later compares.
 */
#include "document/FitFile.h"

#include "table/FileError.h"
#include "table/QuorTable.h"
#include "table/SafeFile.h"
#include "table/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace ornel {

namespace {

constexpr std::string_view kFormatWord = "ornel-fit";
constexpr std::string_view kDocumentBlock = "document";

// Keeps each value on one line and safe from trimming: backslash, newline and tab get letter
// escapes, other control bytes and 0x7F become \xHH, and a space at either end becomes \s, so " a
// " is written \sa\s. Bytes from 0x80 up pass unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else if (c == ' ' && (i == 0 || i + 1 == text.size())) {
            // A space at either end would be lost to a reader that trims, or to an editor.
            out += "\\s";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes Escape; it gives nullopt for a trailing backslash, an unknown escape letter, or \x
// without two valid hex digits.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 's':
            out += ' ';
            break;
        case 'x': {
            // Both digits must lie inside the text: for "\x1F", i is on x at index 1, and i + 2 =
            // 3 is the last index.
            if (i + 2 >= text.size())
                return std::nullopt;
            // Only control characters are written this way: the value stays UTF-8.
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            // A high digit above 7 would make a byte of 0x80 or more: \x7F is accepted and \x80 is
            // not.
            if (high < 0 || high > 7 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// A trailing '\r' is trimmed too, so lines ending in CR LF read like LF lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be the number: "12" reads, but "12 ", "+12" and a value that overflows long
// long give nullopt.
std::optional<long long> ParseInteger(std::string_view s) {
    long long value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::optional<bool> ParseYesNo(std::string_view s) {
    if (s == "yes")
        return true;
    if (s == "no")
        return false;
    return std::nullopt;
}

const char* YesNo(bool value) {
    return value ? "yes" : "no";
}

// #RRGGBB is reordered so that red lands in the low byte: "#FF0000" reads as 0x0000FF. The 0x form
// takes its eight hex digits as written, which is how ColorText writes a colour with its top byte
// set.
std::optional<std::uint32_t> ParseColor(std::string_view s) {
    unsigned value = 0;
    if (s.size() == 7 && s[0] == '#') {
        const auto [end, error] = std::from_chars(s.data() + 1, s.data() + 7, value, 16);
        if (error != std::errc() || end != s.data() + 7)
            return std::nullopt;
        return ((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16);
    }
    if (s.size() == 10 && s.substr(0, 2) == "0x") {
        const auto [end, error] = std::from_chars(s.data() + 2, s.data() + 10, value, 16);
        if (error != std::errc() || end != s.data() + 10)
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

void PutKey(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out += " = ";
    out += Escape(value);
    out += '\n';
}

void PutExtra(std::string& out, const std::vector<TFitExtra>& extra) {
    for (const TFitExtra& e : extra)
        PutKey(out, e.Key, e.Value);
}

std::string LineText(std::size_t line, std::string_view what) {
    return "строка " + std::to_string(line) + ": " + std::string(what);
}

// The quoted start of a text that may be long: the reader's messages stay one line.
std::string Quoted(std::string_view text) {
    // Shows at most 40 bytes, and an ellipsis marks a cut. When a two-byte character sits at bytes
    // 39 and 40 (0-based), the continuation byte at 40 makes the loop drop byte 39, so the
    // character is left out whole.
    constexpr std::size_t kShown = 40;
    std::string shown(text.substr(0, kShown));
    // Never cut a character in two.
    while (!shown.empty() && text.size() > kShown &&
           (static_cast<unsigned char>(text[shown.size()]) & 0xC0) == 0x80)
        shown.pop_back();
    return "«" + shown + (text.size() > kShown ? "…»" : "»");
}

// What a block of one approximation holds while it is read: texts only, so that a damaged
// file costs no compiled records.
struct TReadApproximation {
    // Series is 0-based here, with -1 for unbound; each default is what a block gets for a key it
    // lacks.
    std::int32_t Series = -1;
    std::int32_t Functions = 1;
    // Held in cp1251, as the record keeps them; compiling waits until the whole file has parsed.
    std::string Texts[kMaxBasisFunctions];
    std::uint32_t Color = 0x00C0C0C0;
    std::int32_t Width = 1;
    bool Curve = true;
    bool Auto = false;
    bool Fitted = false;
    std::vector<TFitExtra> Extra;
};

} // namespace

// #RRGGBB for an RGB colour (the record keeps red in the low byte); a system colour as its
// number.
std::string ColorText(std::uint32_t color) {
    char text[16];
    // A set top byte marks a system colour, written whole as 0x%08X. Otherwise the low byte is
    // red: 0x0000FF gives "#FF0000", which ParseColor reads back to 0x0000FF.
    if (color >> 24)
        std::snprintf(text, sizeof text, "0x%08X", color);
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                      (color >> 16) & 0xFF);
    return text;
}

// Series names that are empty count as absent, just as WriteFitText skips them.
bool TFitDocument::Empty() const {
    return Approximations.empty() && !Legend && TitleX.empty() && TitleY.empty() && XName.empty() &&
           std::all_of(SeriesNames.begin(), SeriesNames.end(),
                       [](const auto& n) { return n.second.empty(); }) &&
           Extra.empty() && Blocks.empty();
}

// The version line comes before any key or block, because ReadFitText rejects anything else first.
std::string WriteFitText(const TFitDocument& document, std::string_view tableName) {
    std::string out;
    out += "# ORNEL+: аппроксимации, имена и подписи";
    if (!tableName.empty())
        out += " к таблице «" + Escape(tableName) + "»";
    out += "\nornel-fit " + std::to_string(kFitFormatVersion) + "\n";
    // A negative TableBytes means no stamp, and the key is left out.
    if (document.TableBytes >= 0)
        PutKey(out, "table-bytes", std::to_string(document.TableBytes));
    for (std::size_t k = 0; k < document.Approximations.size(); ++k) {
        const TFitApproximation& a = document.Approximations[k];
        const TFunctionRecord& r = a.Record;
        out += "\n[F" + std::to_string(k) + "]\n";
        // Written 1-based with 0 for unbound: Series 2 gives "series = 3", and -1 gives "series =
        // 0".
        PutKey(out, "series", std::to_string(r.Series < 0 ? 0 : r.Series + 1));
        PutKey(out, "functions", std::to_string(r.FuncCount));
        // Only non-empty formula slots are written, converted from cp1251 to UTF-8; a slot with no
        // fN key reads back empty.
        for (int i = 0; i < kMaxBasisFunctions; ++i)
            if (!r.Texts[i].empty())
                PutKey(out, "f" + std::to_string(i), Cp1251ToUtf8(r.Texts[i]));
        PutKey(out, "color", ColorText(r.Color));
        PutKey(out, "width", std::to_string(r.LineWidth));
        PutKey(out, "curve", YesNo(r.ShowCurve));
        PutKey(out, "auto", YesNo(r.AutoRecalc));
        PutKey(out, "fitted", YesNo(a.Fitted));
        PutExtra(out, a.Extra);
    }
    // [document] always follows the approximations, and unknown blocks follow it in the order they
    // were read.
    out += "\n[document]\n";
    PutKey(out, "legend", YesNo(document.Legend));
    PutKey(out, "title-x", document.TitleX);
    PutKey(out, "title-y", document.TitleY);
    if (!document.XName.empty())
        PutKey(out, "name-x", document.XName);
    for (const auto& [series, name] : document.SeriesNames)
        if (!name.empty())
            PutKey(out, "name-" + std::to_string(series), name);
    PutExtra(out, document.Extra);
    for (const TFitBlock& block : document.Blocks) {
        out += "\n[" + block.Name + "]\n";
        PutExtra(out, block.Keys);
    }
    return out;
}

bool ReadFitText(std::string_view text, TFitDocument& document, std::string& problem) {
    if (const auto bad = FirstInvalidUtf8(text)) {
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + *bad, '\n'));
        problem = LineText(line, "текст не в кодировке UTF-8");
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    TFitDocument read;
    std::vector<TReadApproximation> approximations;
    enum class TWhere { Header, Approximation, Document, Unknown } where = TWhere::Header;
    bool versionSeen = false;
    bool documentSeen = false;
    std::size_t lineNumber = 0;
    // fail records the current line in problem and returns false, so each check can end the parse
    // in one statement.
    const auto fail = [&](std::string_view what) {
        problem = LineText(lineNumber, what);
        return false;
    };

    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(at, end - at));
        // at moves past the newline before the line is handled, so continue and return never need
        // to advance it; the last line needs no newline.
        at = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        // The first line that is neither blank nor a comment must be the format word and version.
        if (!versionSeen) {
            if (line.substr(0, kFormatWord.size()) != kFormatWord)
                return fail("это не файл аппроксимаций ORNEL+ (нет строки «ornel-fit 1»)");
            const auto version = ParseInteger(Trim(line.substr(kFormatWord.size())));
            // A version below 1, or one that is not a number, is a malformed line; a well-formed
            // other version gets its own message.
            if (!version || *version < 1)
                return fail("неверная строка версии " + Quoted(line));
            if (*version != kFitFormatVersion)
                return fail("файл другой версии формата (" + std::to_string(*version) +
                            "), эта программа читает версию " + std::to_string(kFitFormatVersion));
            versionSeen = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("незакрытое имя блока " + Quoted(line));
            const std::string_view name = line.substr(1, line.size() - 2);
            // Blocks named F plus more text must count up from F0 by one: [F1] first, or a second
            // [F0], is rejected, and so are more than kMaxFitApproximations blocks.
            if (name.size() > 1 && name.front() == 'F') {
                const auto index = ParseInteger(name.substr(1));
                if (!index || *index != static_cast<long long>(approximations.size()))
                    return fail("блок " + Quoted(name) + " не по порядку: ожидался F" +
                                std::to_string(approximations.size()));
                if (approximations.size() >= static_cast<std::size_t>(kMaxFitApproximations))
                    return fail("больше " + std::to_string(kMaxFitApproximations) +
                                " аппроксимаций");
                approximations.emplace_back();
                where = TWhere::Approximation;
            } else if (name == kDocumentBlock) {
                if (documentSeen)
                    return fail("второй блок [document]");
                documentSeen = true;
                where = TWhere::Document;
            } else {
                // Any other name becomes an unknown block whose keys are kept verbatim, up to 1000
                // such blocks; "[]" is rejected.
                if (name.empty() || read.Blocks.size() >= 1000)
                    return fail("неверный блок " + Quoted(name));
                read.Blocks.push_back({std::string(name), {}});
                where = TWhere::Unknown;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("строка без «=»: " + Quoted(line));
        const std::string_view key = Trim(line.substr(0, equals));
        // One blank after "=" belongs to the layout; the rest of the line is the value.
        std::string_view raw = line.substr(equals + 1);
        if (!raw.empty() && raw.front() == ' ')
            raw.remove_prefix(1);
        if (key.empty())
            return fail("пустой ключ");
        // Escapes are undone before the key is looked at, so an unknown key's value is kept plain
        // and escaped again by PutKey on write.
        const std::optional<std::string> value = Unescape(raw);
        if (!value)
            return fail("неверная escape-последовательность в значении ключа «" + std::string(key) +
                        "»");
        const auto badValue = [&] {
            return fail("неверное значение " + Quoted(*value) + " у ключа «" + std::string(key) +
                        "»");
        };
        const auto extra = TFitExtra{std::string(key), *value};

        // Keys before the first block land in the header, where only table-bytes is understood.
        switch (where) {
        case TWhere::Header:
            if (key == "table-bytes") {
                const auto bytes = ParseInteger(*value);
                if (!bytes || *bytes < 0)
                    return badValue();
                read.TableBytes = *bytes;
            } else {
                read.Extra.push_back(extra);
            }
            break;
        case TWhere::Unknown:
            read.Blocks.back().Keys.push_back(extra);
            break;
        case TWhere::Document:
            if (key == "legend") {
                const auto on = ParseYesNo(*value);
                if (!on)
                    return badValue();
                read.Legend = *on;
            } else if (key == "title-x") {
                read.TitleX = *value;
            } else if (key == "title-y") {
                read.TitleY = *value;
            } else if (key == "name-x") {
                read.XName = *value;
            } else if (key.substr(0, 5) == "name-") {
                const auto series = ParseInteger(key.substr(5));
                if (!series || *series < 1 || *series > kMaxTableSeries)
                    return fail("неверный номер ряда в ключе «" + std::string(key) + "»");
                read.SeriesNames[static_cast<std::int32_t>(*series)] = *value;
            } else {
                read.Extra.push_back(extra);
            }
            break;
        case TWhere::Approximation: {
            TReadApproximation& a = approximations.back();
            if (key == "series") {
                const auto series = ParseInteger(*value);
                if (!series || *series < 0 || *series > kMaxTableSeries)
                    return badValue();
                // 0 means unbound and becomes -1; 3 becomes Series 2.
                a.Series = static_cast<std::int32_t>(*series - 1);
            } else if (key == "functions") {
                const auto count = ParseInteger(*value);
                if (!count || *count < 1 || *count > kMaxBasisFunctions)
                    return badValue();
                a.Functions = static_cast<std::int32_t>(*count);
            } else if (key.size() == 2 && key[0] == 'f' && key[1] >= '0' && key[1] <= '9') {
                // Only f0 to f9 match this branch; the text is stored in cp1251.
                a.Texts[key[1] - '0'] = Utf8ToCp1251(*value);
            } else if (key == "color") {
                const auto color = ParseColor(*value);
                if (!color)
                    return badValue();
                a.Color = *color;
            } else if (key == "width") {
                const auto width = ParseInteger(*value);
                if (!width || *width < 1 || *width > 100)
                    return badValue();
                a.Width = static_cast<std::int32_t>(*width);
            } else if (key == "curve" || key == "auto" || key == "fitted") {
                const auto on = ParseYesNo(*value);
                if (!on)
                    return badValue();
                (key == "curve" ? a.Curve : key == "auto" ? a.Auto : a.Fitted) = *on;
            } else {
                a.Extra.push_back(extra);
            }
            break;
        }
        }
    }
    if (!versionSeen)
        return fail("файл пуст: нет строки «ornel-fit 1»");

    // Records are built only after the whole text has parsed, so a failing file compiles nothing.
    read.Approximations.reserve(approximations.size());
    for (TReadApproximation& a : approximations) {
        TFitApproximation& out = read.Approximations.emplace_back();
        TFunctionRecord& r = out.Record;
        r.Series = a.Series;
        r.FuncCount = a.Functions;
        r.Color = a.Color;
        r.LineWidth = a.Width;
        r.ShowCurve = a.Curve;
        r.AutoRecalc = a.Auto;
        r.Failed = true; // until it is fitted to the table
        for (int i = 0; i < kMaxBasisFunctions; ++i) {
            r.Texts[i] = std::move(a.Texts[i]);
            CompileFormula(r.Funcs[i], r.Texts[i]);
        }
        out.Fitted = a.Fitted;
        out.Extra = std::move(a.Extra);
    }
    // The caller's document changes only here, on success.
    document = std::move(read);
    return true;
}

std::string FitFileName(const std::string& tableFileName) {
    return tableFileName + ".fit";
}

TFitRead ReadFitFile(const std::string& tableFileName, TFitDocument& document,
                     std::string& problem) {
    const std::string name = FitFileName(tableFileName);
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as present and gives a read
    // error instead of Missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, error)))
        return TFitRead::Missing;
    try {
        const TInputFile file(name);
        // The cap is checked before the buffer is allocated; the message states it in whole
        // megabytes by shifting right by 20.
        if (file.Size() > kMaxFitFileBytes) {
            problem = "файл больше " + std::to_string(kMaxFitFileBytes >> 20) + " МБ";
            return TFitRead::Bad;
        }
        std::string text(static_cast<std::size_t>(file.Size()), '\0');
        // A short read shrinks the text to what was actually read.
        text.resize(ReadFileAt(file.Fd(), name, text.data(), text.size(), 0));
        return ReadFitText(text, document, problem) ? TFitRead::Read : TFitRead::Bad;
    } catch (const TFileError& e) {
        problem = e.Description;
        return TFitRead::Bad;
    }
}

std::vector<std::string> FitToTable(TFitDocument& document, const TQuorTable& table,
                                    std::int64_t tableBytes) {
    std::vector<std::string> notes;
    // A stamp that differs from the table's size means the table was saved without this file; -1
    // on either side skips the test.
    if (document.TableBytes >= 0 && tableBytes >= 0 && document.TableBytes != tableBytes)
        notes.push_back("таблица сохранена без этого файла (другой программой или прерванным "
                        "сохранением): аппроксимации пересчитаны по ней");
    for (std::size_t k = 0; k < document.Approximations.size(); ++k) {
        TFunctionRecord& r = document.Approximations[k].Record;
        // Series is 0-based and SeriesCount is a count: with 2 series, a record on Series 2 (Y3)
        // is unbound.
        if (r.Series >= table.SeriesCount) {
            notes.push_back("F" + std::to_string(k) + ": в таблице нет ряда Y" +
                            std::to_string(r.Series + 1) + ", аппроксимация не привязана");
            r.Series = -1;
            document.Approximations[k].Fitted = false;
        }
    }
    // SeriesNames keys are 1-based, so with 2 series, name-3 and above are dropped.
    std::erase_if(document.SeriesNames,
                  [&](const auto& name) { return name.first > table.SeriesCount; });
    return notes;
}

void SaveTableWithFit(const TQuorTable& table, const std::string& fileName,
                      const TFitDocument* document, const std::function<void()>& betweenFiles) {
    TSafeFileWriter tableWriter(fileName);
    // The table is written before the .fit is built, because the .fit's stamp is the size this
    // returns.
    const std::int64_t tableBytes = table.SaveToWriter(tableWriter);
    // betweenFiles runs after the table is written and before either file is committed.
    if (betweenFiles)
        betweenFiles();
    const std::string fitName = FitFileName(fileName);
    if (!document) {
        tableWriter.Commit();
        // A .fit from an earlier save would bring back approximations deleted since.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(fitName, error);
        // Only a regular file is removed; a symlink or folder with that name is left alone, and
        // removal errors are ignored.
        if (std::filesystem::is_regular_file(status))
            std::filesystem::remove(fitName, error);
        return;
    }
    // The stamp goes on a copy, so the caller's document keeps its own TableBytes.
    TFitDocument stamped = *document;
    stamped.TableBytes = tableBytes;
    // The .fit's comment line names the table by its file name only, without folders.
    const std::string text =
        WriteFitText(stamped, std::filesystem::path(fileName).filename().string());
    TSafeFileWriter fitWriter(fitName);
    fitWriter.Write(text.data(), text.size());
    // The table first: cut short between the two, the table is whole and the .fit left from
    // before says (by its table-bytes) that it was written for another table.
    tableWriter.Commit();
    fitWriter.Commit();
}

} // namespace ornel
