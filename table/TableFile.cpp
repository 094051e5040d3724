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

    // The number of slots to come, told before the first.
    virtual void Expect(std::size_t) {}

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

// The slots of a table file by position, through a window that a derived source moves over
// the file. Reading goes forward, so a file is read a buffer at a time and never held whole.
class TSlotSource {
public:
    virtual ~TSlotSource() = default;

    TSlot At(std::int64_t pos) {
        if (pos < start_ || pos - start_ >= size_)
            Move(pos);
        return window_[pos - start_];
    }

protected:
    // Places the window so that it holds pos.
    virtual void Move(std::int64_t pos) = 0;

    const TSlot* window_ = nullptr;
    std::int64_t start_ = 0;
    std::int64_t size_ = 0;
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
    void Expect(std::size_t slots) override { data_.reserve(slots); }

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
    std::int64_t Bytes() const { return bytes_; }

private:
    void Take(const TSlot* slots, std::size_t count) override {
        writer_.Write(slots, count * sizeof(TSlot));
        bytes_ += static_cast<std::int64_t>(count * sizeof(TSlot));
    }
    TSafeFileWriter& writer_;
    std::int64_t bytes_ = 0;
};

// The sink of SaveToDescriptor: written to the open file as the slots come.
class TDescriptorSink final : public TSlotSink {
public:
    TDescriptorSink(int fd, const std::string& fileName) : fd_(fd), fileName_(fileName) {}
    std::int64_t Bytes() const { return bytes_; }

private:
    void Take(const TSlot* slots, std::size_t count) override {
        const auto* bytes = reinterpret_cast<const char*>(slots);
        std::size_t left = count * sizeof(TSlot);
        while (left > 0) {
            const ssize_t done = ::write(fd_, bytes, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                throw TFileError(fileName_, done < 0 ? errno : EIO);
            bytes += done;
            left -= static_cast<std::size_t>(done);
        }
        bytes_ += static_cast<std::int64_t>(count * sizeof(TSlot));
    }
    int fd_;
    const std::string& fileName_;
    std::int64_t bytes_ = 0;
};

// A file image in memory: the window is the whole image.
class TMemorySlots final : public TSlotSource {
public:
    TMemorySlots(const TSlot* slots, std::int64_t count) {
        window_ = slots;
        size_ = count;
    }

private:
    void Move(std::int64_t) override { throw std::out_of_range("slot beyond the file image"); }
};

// An open file read through a 64 KiB window. A read that fails, or a file that has become
// shorter than the layout checked a moment before, raises TFileError.
class TFileSlots final : public TSlotSource {
public:
    TFileSlots(int fd, const std::string& fileName, std::int64_t count)
        : fd_(fd), fileName_(fileName), count_(count) {
        window_ = buffer_;
    }

private:
    void Move(std::int64_t pos) override {
        if (pos < 0 || pos >= count_)
            throw TFileError(fileName_, "Read beyond end of file");
        const std::int64_t want = std::min<std::int64_t>(kBuffer, count_ - pos);
        const auto total = static_cast<std::size_t>(want) * sizeof(TSlot);
        if (ReadFileAt(fd_, fileName_, buffer_, total, pos * 8) != total)
            throw TFileError(fileName_, "The file became shorter while it was read");
        start_ = pos;
        size_ = want;
    }

    static constexpr std::int64_t kBuffer = 8192;
    TSlot buffer_[kBuffer];
    int fd_;
    const std::string& fileName_;
    std::int64_t count_;
};

// Length bytes of text starting at slot pos.
void ReadText(TSlotSource& slots, std::int64_t pos, std::int32_t length, std::string& text) {
    text.resize(static_cast<std::size_t>(length));
    for (std::size_t from = 0; from < text.size(); from += 8) {
        const TSlot slot = slots.At(pos + static_cast<std::int64_t>(from / 8));
        std::memcpy(text.data() + from, slot.data(), std::min<std::size_t>(8, text.size() - from));
    }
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
        return HasSeries(j) ? std::min<std::size_t>(n, Cells(j).Points()) : 0;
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

    sink.Expect(static_cast<std::size_t>(total));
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
            const std::uint8_t kind = cells.Kind(i);
            std::size_t count = 0;
            const double* measured = cells.Measured(i, count);
            WriteInt(sink.Next(), 0, kind == kEmpty ? 0 : static_cast<std::int64_t>(count) + 1);
            if (kind != kEmpty)
                WriteDoubles(sink, &cells.AggregateAt(i), 1);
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
    TMemorySlots slots(data.data(), static_cast<std::int64_t>(last) + 1);
    return LoadSlots(slots, static_cast<std::int64_t>(last) + 1);
}

bool TQuorTable::LoadSlots(TSlotSource& s, std::int64_t count) {
    if (count < 2)
        return false;
    const TSlot magic = s.At(0);
    if (std::memcmp(magic.data(), kMagic, 4) != 0)
        return false;
    // The writer always puts the exact number of slots of the layout into slot 1. More slots
    // than stated is the classic rejection; fewer is a truncated file; and a file whose layout
    // does not end exactly at the stated count is damaged or forged. All three are refused
    // before anything in the table changes.
    if (count != ReadInt(s.At(1), 0))
        return false;

    // Walk the whole layout first. Every length and count is checked against the slots that
    // remain, in 64-bit arithmetic, so nothing the file cannot hold is ever allocated.
    std::int64_t pos = 2;
    auto fits = [&](std::int64_t slots) { return slots >= 0 && slots <= count - pos; };
    if (!fits(2))
        return false;
    const TSlot counts = s.At(2);
    const std::int32_t fileN = ReadInt(counts, 0);
    const std::int32_t fileM = ReadInt(counts, 4);
    const std::int32_t titleLength = ReadInt(s.At(3), 0);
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
    const TSlot lengths = s.At(pos + 4);
    const std::int32_t xTextLength = ReadInt(lengths, 0);
    const std::int32_t paramTextLength = ReadInt(lengths, 4);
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
        const std::int32_t k = ReadInt(s.At(pos), 0);
        ++pos;
        if (!fits(k))
            return false;
        pos += k;
    }
    if (pos != count)
        return false;

    // The file fits: build its table aside, so that a read failing on the way leaves this
    // one as it was, and only then take it over.
    TQuorTable loaded;
    loaded.Reshape(static_cast<int>(n), static_cast<int>(m));
    ReadText(s, titlePos, titleLength, loaded.Title);
    for (std::int64_t i = 1; i <= n; ++i)
        loaded.x_[static_cast<std::size_t>(i) - 1] = ReadDouble(s.At(axisPos + i - 1));
    for (std::int64_t j = 1; j <= m; ++j)
        loaded.params_[static_cast<std::size_t>(j) - 1] = ReadDouble(s.At(axisPos + n + j - 1));
    const double xStep = ReadDouble(s.At(stepsPos));
    const double paramStep = ReadDouble(s.At(stepsPos + 1));
    const TSlot modes = s.At(modesPos);
    const std::uint8_t aggregateMode = s.At(aggregatePos)[0];
    ReadText(s, xTextPos, xTextLength, loaded.XFormulaText);
    ReadText(s, paramTextPos, paramTextLength, loaded.ParamFormulaText);

    pos = cellsPos;
    TDataLine line;
    for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
        TSeriesCells& series = loaded.cells_[j];
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const std::int32_t k = ReadInt(s.At(pos), 0);
            // Stored as the table stores any line: a one-value line whose value has the
            // aggregate's bits keeps no value of its own.
            line.resize(static_cast<std::size_t>(k));
            for (std::size_t v = 0; v < line.size(); ++v)
                line[v] = ReadDouble(s.At(pos + 1 + static_cast<std::int64_t>(v)));
            pos += 1 + static_cast<std::int64_t>(k);
            if (k > 0)
                series.Set(i, line.data(), line.size());
        }
    }

    // Everything the file holds is replaced; the X start and the compiled formulas stay. One
    // AllChanged at the end stands for the sizes, the headers and every cell.
    TTableUpdate batch(*this);
    PointCount = loaded.PointCount;
    SeriesCount = loaded.SeriesCount;
    x_ = std::move(loaded.x_);
    params_ = std::move(loaded.params_);
    cells_ = std::move(loaded.cells_);
    Title = std::move(loaded.Title);
    XFormulaText = std::move(loaded.XFormulaText);
    ParamFormulaText = std::move(loaded.ParamFormulaText);
    XStep = xStep;
    ParamStep = paramStep;
    XMode = modes[0];
    ParamMode = modes[1];
    AggregateMode = aggregateMode;
    // Generated parameters start at the first one the file holds: regenerated later (more
    // series, a new X mode), they go on from there, not from a start left by another table.
    if (ParamMode != gmManual && !params_.empty())
        ParamStart = params_[0];
    NotifyHeaders();
    return true;
}

void TQuorTable::SaveToFile(const std::string& fileName) const {
    TSafeFileWriter writer(fileName);
    SaveToWriter(writer);
    writer.Commit();
}

std::int64_t TQuorTable::SaveToWriter(TSafeFileWriter& writer) const {
    TFileSink sink(writer);
    WriteSlots(sink);
    return sink.Bytes();
}

std::int64_t TQuorTable::SaveToDescriptor(int fd, const std::string& fileName) const {
    TDescriptorSink sink(fd, fileName);
    WriteSlots(sink);
    return sink.Bytes();
}

bool TQuorTable::LoadFromFile(const std::string& fileName) {
    const TInputFile file(fileName);
    return LoadFromDescriptor(file.Fd(), file.Size(), fileName);
}

bool TQuorTable::LoadFromDescriptor(int fd, std::int64_t size, const std::string& fileName) {
    // The slot count must fit the parser's int.
    if (size / 8 > INT_MAX)
        throw TFileError(fileName, EFBIG);
    if (size % static_cast<std::int64_t>(sizeof(TSlot)) != 0)
        throw TFileError(fileName, "Read beyond end of file: the file is truncated or damaged "
                                   "(its length is not a multiple of 8 bytes)");
    // The file is read a window at a time, twice: the layout is checked first, and a failed
    // read anywhere leaves the table alone.
    const std::int64_t count = size / static_cast<std::int64_t>(sizeof(TSlot));
    if (count < 2)
        return false;
    TFileSlots slots(fd, fileName, count);
    return LoadSlots(slots, count);
}

} // namespace ornel
