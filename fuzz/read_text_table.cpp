// The text reader: the text read from memory and through the file reader gives the same
// table or the same error; a table read writes as text that reads back to the same table;
// and every number the reader takes is the one strtod makes of it.

#include "table/TextTable.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using ornel::TQuorTable;
using ornel::TTextTableError;

struct TOutcome {
    bool Read = false;
    TQuorTable Table;
    TTextTableError::TKind Kind = TTextTableError::NoData;
    std::int64_t Line = 0;
    int Field = 0;
};

template <typename Reader> TOutcome Outcome(Reader read) {
    TOutcome outcome;
    try {
        outcome.Table = read();
        outcome.Read = true;
    } catch (const TTextTableError& e) {
        outcome.Kind = e.Kind;
        outcome.Line = e.Line;
        outcome.Field = e.Field;
    }
    return outcome;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Everything a text table holds: the counts, X and every cell's line.
bool SameTable(const TQuorTable& a, const TQuorTable& b) {
    if (a.PointCount != b.PointCount || a.SeriesCount != b.SeriesCount || a.Title != b.Title)
        return false;
    for (int i = 1; i <= a.PointCount; ++i) {
        if (!SameBits(a.GetX(i), b.GetX(i)))
            return false;
        for (int j = 1; j <= a.SeriesCount; ++j) {
            const ornel::TDataLine la = a.LineAt(i, j);
            const ornel::TDataLine lb = b.LineAt(i, j);
            if (la.size() != lb.size())
                return false;
            for (std::size_t k = 0; k < la.size(); ++k)
                if (!SameBits(la[k], lb[k]))
                    return false;
        }
    }
    return true;
}

// The file reader's view of the same bytes: a file in memory.
TOutcome ReadThroughFile(const std::string& text) {
    const int fd = ::memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0)
        __builtin_trap();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            __builtin_trap();
        done += static_cast<std::size_t>(n);
    }
    TOutcome outcome = Outcome([&] { return ornel::ReadTextTableFile(fd, "fuzz.csv"); });
    ::close(fd);
    return outcome;
}

// Every field a number is read from, as the decimal-point reader takes it, against strtod.
void CompareNumbers(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find_first_of(",;\t \n\r", start);
        const std::string field =
            text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        start = stop == std::string::npos ? text.size() : stop + 1;
        const std::optional<double> value = ornel::ParseTextNumber(field);
        if (!value)
            continue;
        char* end = nullptr;
        errno = 0;
        const double expected = std::strtod(field.c_str(), &end);
        if (end != field.c_str() + field.size() || !SameBits(*value, expected))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool cLocale = std::setlocale(LC_NUMERIC, "C") != nullptr;
    (void)cLocale;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TOutcome memory = Outcome([&] { return ornel::ReadTextTable(text, "fuzz.csv"); });
    // The memory reader leaves a NUL to its callers; the file reader calls it binary.
    const bool binary = text.find('\0') != std::string::npos;
    const TOutcome file = ReadThroughFile(text);
    if (binary) {
        if (file.Read || file.Kind != TTextTableError::Binary)
            __builtin_trap();
    } else if (memory.Read != file.Read ||
               (memory.Read ? !SameTable(memory.Table, file.Table)
                            : memory.Kind != file.Kind || memory.Line != file.Line ||
                                  memory.Field != file.Field)) {
        __builtin_trap();
    }
    CompareNumbers(text);
    if (!memory.Read)
        return 0;
    // Written with every separator pair and read back: the same table (unless the written
    // text is so much shorter that the table is now far larger than it).
    for (const auto& [decimal, separator] : {std::pair{'.', ','}, {',', ';'}, {'.', '\t'}}) {
        const std::string written = ornel::WriteTextTable(memory.Table, decimal, separator);
        const TOutcome back = Outcome([&] { return ornel::ReadTextTable(written, "fuzz.csv"); });
        if (back.Read ? !SameTable(back.Table, memory.Table)
                      : back.Kind != TTextTableError::TooLarge)
            __builtin_trap();
    }
    return 0;
}
