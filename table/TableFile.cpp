// The table file: the table as a flat sequence of 8-byte little-endian slots, and its reading
// and writing as a whole.

#include "table/FileError.h"
#include "table/QuorTable.h"
#include "table/SafeFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ornel {

static_assert(sizeof(TSlot) == 8, "a slot is 8 bytes with no padding");

// Takes the slots of a table file one by one, zeroed, and hands them on a buffer at a time:
// saving never holds the image of a whole file.
class TSlotSink {
public:
    virtual ~TSlotSink() = default;

    TSlot& Next() {
        if (used_ == kBuffer)
            Flush();
        TSlot& slot = buffer_[used_++];
        slot = TSlot{};
        return slot;
    }

    void Flush() {
        if (used_ != 0)
            Take(buffer_, used_);
        used_ = 0;
    }

protected:
    virtual void Take(const TSlot* slots, std::size_t count) = 0;

private:
    static constexpr std::size_t kBuffer = 8192; // 64 KiB
    TSlot buffer_[kBuffer];
    std::size_t used_ = 0;
};

namespace {

constexpr std::uint8_t kMagic[4] = {0x4B, 0x56, 0x45, 0x4C}; // "KVEL"

std::int32_t ReadInt(const TSlot& slot, int offset) {
    const std::uint32_t v = static_cast<std::uint32_t>(slot[offset]) |
                            static_cast<std::uint32_t>(slot[offset + 1]) << 8 |
                            static_cast<std::uint32_t>(slot[offset + 2]) << 16 |
                            static_cast<std::uint32_t>(slot[offset + 3]) << 24;
    return static_cast<std::int32_t>(v);
}

void WriteInt(TSlot& slot, int offset, std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        slot[offset + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// Doubles go between the slots and the lines as raw bytes; the slots are little-endian.
// Most lines hold two or three doubles: short ones are copied inline instead of by a call.
void CopyBytes(void* to, const void* from, std::size_t n) {
    if (n <= 8) {
        auto* t = static_cast<char*>(to);
        const auto* f = static_cast<const char*>(from);
        for (std::size_t k = 0; k < n; ++k)
            std::memcpy(t + 8 * k, f + 8 * k, 8);
    } else {
        std::memcpy(to, from, n * 8);
    }
}

void CopyDoublesOut(TSlot* slots, const double* values, std::size_t n) {
    CopyBytes(slots, values, n);
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t k = 0; k < n; ++k)
            std::reverse(slots[k].begin(), slots[k].end());
}

void CopyDoublesIn(double* values, const TSlot* slots, std::size_t n) {
    CopyBytes(values, slots, n);
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t k = 0; k < n; ++k) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(values + k);
            std::reverse(bytes, bytes + 8);
        }
}

double ReadDouble(const TSlot& slot) {
    double value;
    CopyDoublesIn(&value, &slot, 1);
    return value;
}

// A text of length L takes L div 8 + 1 chunk slots.
std::int64_t ChunkCount(std::int64_t length) {
    return length / 8 + 1;
}

// Writes text into its chunks; the slots come zeroed, so the unused bytes stay zero.
void WriteText(TSlotSink& sink, const std::string& text) {
    const std::int64_t chunks = ChunkCount(static_cast<std::int64_t>(text.size()));
    for (std::int64_t c = 0; c < chunks; ++c) {
        TSlot& slot = sink.Next();
        const std::size_t from = static_cast<std::size_t>(c) * 8;
        if (from < text.size())
            std::memcpy(slot.data(), text.data() + from,
                        std::min<std::size_t>(8, text.size() - from));
    }
}

void WriteDoubles(TSlotSink& sink, const double* values, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k)
        CopyDoublesOut(&sink.Next(), values + k, 1);
}

// The sink of SaveToData: the whole image in memory.
class TDataSetSink final : public TSlotSink {
public:
    explicit TDataSetSink(TDataSet& data) : data_(data) {}

private:
    void Take(const TSlot* slots, std::size_t count) override {
        data_.insert(data_.end(), slots, slots + count);
    }
    TDataSet& data_;
};

// The sink of SaveToFile: straight into the safe writer's temporary file.
class TFileSink final : public TSlotSink {
public:
    explicit TFileSink(TSafeFileWriter& writer) : writer_(writer) {}

private:
    void Take(const TSlot* slots, std::size_t count) override {
        writer_.Write(slots, count * sizeof(TSlot));
    }
    TSafeFileWriter& writer_;
};

std::string SystemError(int error) {
    return std::strerror(error);
}

} // namespace

void TQuorTable::WriteSlots(TSlotSink& sink) const {
    const int n = std::max(PointCount, 0);
    const int m = std::max(SeriesCount, 0);
    const auto titleLength = static_cast<std::int64_t>(Title.size());
    const auto xTextLength = static_cast<std::int64_t>(XFormulaText.size());
    const auto paramTextLength = static_cast<std::int64_t>(ParamFormulaText.size());

    std::int64_t total = 4 + ChunkCount(titleLength) + n + m + 5 + ChunkCount(xTextLength) +
                         ChunkCount(paramTextLength);
    // Each series' K slots and line elements, in the file's order, which is also the table's.
    auto stored = [&](int j) {
        return HasSeries(j) ? std::min<std::size_t>(n, Cells(j).Kinds.size()) : 0;
    };
    std::vector<std::int64_t> seriesSlots(static_cast<std::size_t>(m) + 1, 0);
    for (int j = 1; j <= m; ++j) {
        std::int64_t slots = n;
        for (std::size_t i = 0; i < stored(j); ++i)
            slots += static_cast<std::int64_t>(Cells(j).Size(i));
        seriesSlots[j] = slots;
        total += slots;
    }
    if (total > INT32_MAX || titleLength > INT32_MAX || xTextLength > INT32_MAX ||
        paramTextLength > INT32_MAX)
        throw std::length_error("the table is too large for a table file");

    // Every slot comes zeroed: every ignored byte is written as zero.
    std::memcpy(sink.Next().data(), kMagic, 4);
    WriteInt(sink.Next(), 0, total);
    TSlot& counts = sink.Next();
    WriteInt(counts, 0, n);
    WriteInt(counts, 4, m);
    WriteInt(sink.Next(), 0, titleLength);
    WriteText(sink, Title);
    for (int i = 1; i <= n; ++i) {
        const double x = GetX(i);
        WriteDoubles(sink, &x, 1);
    }
    for (int j = 1; j <= m; ++j) {
        const double p = GetParam(j);
        WriteDoubles(sink, &p, 1);
    }
    WriteDoubles(sink, &XStep, 1);
    WriteDoubles(sink, &ParamStep, 1);
    TSlot& modes = sink.Next();
    modes[0] = XMode;
    modes[1] = ParamMode;
    sink.Next()[0] = AggregateMode;
    TSlot& lengths = sink.Next();
    WriteInt(lengths, 0, xTextLength);
    WriteInt(lengths, 4, paramTextLength);
    WriteText(sink, XFormulaText);
    WriteText(sink, ParamFormulaText);
    for (int j = 1; j <= m; ++j) {
        const std::size_t points = stored(j);
        for (std::size_t i = 0; i < points; ++i) {
            const TSeriesCells& cells = Cells(j);
            const std::uint8_t kind = cells.Kinds[i];
            std::size_t count = 0;
            const double* measured = cells.Measured(i, count);
            WriteInt(sink.Next(), 0, kind == kEmpty ? 0 : static_cast<std::int64_t>(count) + 1);
            if (kind != kEmpty)
                WriteDoubles(sink, &cells.Aggregates[i], 1);
            WriteDoubles(sink, measured, count);
        }
        // Points the series does not hold (counts edited by hand) are written as empty cells.
        for (std::size_t i = points; i < static_cast<std::size_t>(n); ++i)
            WriteInt(sink.Next(), 0, 0);
    }
    sink.Flush();
}

TDataSet TQuorTable::SaveToData() const {
    TDataSet data;
    TDataSetSink sink(data);
    WriteSlots(sink);
    return data;
}

bool TQuorTable::LoadFromData(const TDataSet& data, int last) {
    // Slots 0 and 1 at least, and never beyond the buffer handed in.
    if (last < 1 || static_cast<std::size_t>(last) >= data.size())
        return false;
    const std::int64_t count = static_cast<std::int64_t>(last) + 1;
    const TSlot* s = data.data();
    if (std::memcmp(s[0].data(), kMagic, 4) != 0)
        return false;
    // The writer always puts the exact number of slots of the layout into slot 1. More slots
    // than stated is the classic rejection; fewer is a truncated file; and a file whose layout
    // does not end exactly at the stated count is damaged or forged. All three are refused
    // before anything in the table changes.
    if (count != ReadInt(s[1], 0))
        return false;

    // Walk the whole layout first. Every length and count is checked against the slots that
    // remain, in 64-bit arithmetic, so nothing the file cannot hold is ever allocated.
    std::int64_t pos = 2;
    auto fits = [&](std::int64_t slots) { return slots >= 0 && slots <= count - pos; };
    if (!fits(2))
        return false;
    const std::int32_t fileN = ReadInt(s[2], 0);
    const std::int32_t fileM = ReadInt(s[2], 4);
    const std::int32_t titleLength = ReadInt(s[3], 0);
    pos = 4;
    // A stored count below 1 leaves the table's count as it was, and the rest of the file is
    // read against it.
    const std::int64_t n = fileN >= 1 ? fileN : std::max(PointCount, 0);
    const std::int64_t m = fileM >= 1 ? fileM : std::max(SeriesCount, 0);

    if (titleLength < 0 || !fits(ChunkCount(titleLength)))
        return false;
    const std::int64_t titlePos = pos;
    pos += ChunkCount(titleLength);
    if (!fits(n + m + 5))
        return false;
    const std::int64_t axisPos = pos;
    pos += n + m;
    const std::int64_t stepsPos = pos;
    const std::int64_t modesPos = pos + 2;
    const std::int64_t aggregatePos = pos + 3;
    const std::int32_t xTextLength = ReadInt(s[pos + 4], 0);
    const std::int32_t paramTextLength = ReadInt(s[pos + 4], 4);
    pos += 5;
    if (xTextLength < 0 || paramTextLength < 0 || !fits(ChunkCount(xTextLength)))
        return false;
    const std::int64_t xTextPos = pos;
    pos += ChunkCount(xTextLength);
    if (!fits(ChunkCount(paramTextLength)))
        return false;
    const std::int64_t paramTextPos = pos;
    pos += ChunkCount(paramTextLength);
    const std::int64_t cellsPos = pos;
    // Every cell needs at least its K slot.
    const std::int64_t cells = n * m;
    if (!fits(cells))
        return false;
    for (std::int64_t c = 0; c < cells; ++c) {
        if (pos >= count)
            return false;
        const std::int32_t k = ReadInt(s[pos], 0);
        ++pos;
        if (!fits(k))
            return false;
        pos += k;
    }
    if (pos != count)
        return false;

    // The file fits: apply it. The counts go through the ordinary setters with their
    // notifications; when the series shrink they go first, so that the table never passes
    // through (new points) x (old series) lines, which a narrow file with many points loaded
    // into a wide table would make huge.
    // One AllChanged at the end stands for the sizes, the headers and every cell.
    TTableUpdate batch(*this);
    if (fileM >= 1 && fileM < SeriesCount) {
        SetSeriesCount(fileM);
        SetPointCount(fileN);
    } else {
        SetPointCount(fileN);
        SetSeriesCount(fileM);
    }
    const auto bytes = reinterpret_cast<const char*>(s);
    Title.assign(bytes + titlePos * 8, static_cast<std::size_t>(titleLength));
    // The setters leave the arrays sized to the counts; this also covers counts edited by hand
    // that the file does not replace.
    Reshape();
    for (std::int64_t i = 1; i <= n; ++i)
        x_[static_cast<std::size_t>(i) - 1] = ReadDouble(s[axisPos + i - 1]);
    for (std::int64_t j = 1; j <= m; ++j)
        params_[static_cast<std::size_t>(j) - 1] = ReadDouble(s[axisPos + n + j - 1]);
    XStep = ReadDouble(s[stepsPos]);
    ParamStep = ReadDouble(s[stepsPos + 1]);
    XMode = s[modesPos][0];
    ParamMode = s[modesPos][1];
    AggregateMode = s[aggregatePos][0];
    XFormulaText.assign(bytes + xTextPos * 8, static_cast<std::size_t>(xTextLength));
    ParamFormulaText.assign(bytes + paramTextPos * 8, static_cast<std::size_t>(paramTextLength));
    NotifyHeaders();

    // The cells replace the series' contents whole. Every cell of a loaded table is announced
    // by the batch's AllChanged, which the headers above have already called for.
    pos = cellsPos;
    for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
        TSeriesCells& cells = cells_[j];
        cells.Lines.clear();
        std::vector<TExtra>().swap(cells.Extra);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const std::int32_t k = ReadInt(s[pos], 0);
            const TSlot* line = s + pos + 1;
            pos += 1 + static_cast<std::int64_t>(k);
            if (k == 0) {
                cells.Kinds[i] = kEmpty;
                continue;
            }
            cells.NeedAggregates();
            cells.Aggregates[i] = ReadDouble(line[0]);
            if (k == 1) {
                cells.Kinds[i] = kLone;
            } else if (k == 2 && line[1] == line[0]) {
                cells.Kinds[i] = kSingle;
            } else if (k == 2) {
                cells.NeedExtra();
                cells.Extra[i].Value = ReadDouble(line[1]);
                cells.Kinds[i] = kOwnValue;
            } else {
                TDataLine values(static_cast<std::size_t>(k) - 1);
                CopyDoublesIn(values.data(), line + 1, values.size());
                cells.NeedExtra();
                cells.Lines.push_back({std::move(values), static_cast<std::int32_t>(i)});
                cells.Extra[i].Line = cells.Lines.size() - 1;
                cells.Kinds[i] = kMany;
            }
        }
    }
    return true;
}

void TQuorTable::SaveToFile(const std::string& fileName) const {
    TSafeFileWriter writer(fileName);
    TFileSink sink(writer);
    WriteSlots(sink);
    writer.Commit();
}

bool TQuorTable::LoadFromFile(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TFileError(fileName, SystemError(errno));
    auto fail = [&](const std::string& description) {
        ::close(fd);
        throw TFileError(fileName, description);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(SystemError(errno));
    if (S_ISDIR(info.st_mode))
        fail(SystemError(EISDIR));
    // The slot count must fit the parser's int.
    if (info.st_size < 0 || info.st_size / 8 > INT_MAX)
        fail(SystemError(EFBIG));

    // The whole file is read before parsing starts, so a failed read leaves the table alone.
    const auto size = static_cast<std::size_t>(info.st_size);
    TDataSet data((size + sizeof(TSlot) - 1) / sizeof(TSlot));
    auto* bytes = reinterpret_cast<char*>(data.data());
    const std::size_t capacity = size;
    std::size_t got = 0;
    while (got < capacity) {
        const ssize_t n = ::read(fd, bytes + got, capacity - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(SystemError(errno));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got % sizeof(TSlot) != 0)
        throw TFileError(fileName, "Read beyond end of file: the file is truncated or damaged "
                                   "(its length is not a multiple of 8 bytes)");
    const std::size_t slots = got / sizeof(TSlot);
    data.resize(slots);
    return LoadFromData(data, static_cast<int>(slots) - 1);
}

} // namespace ornel
