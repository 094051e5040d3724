#include "app/state/Recovery.h"

#include "app/state/AppState.h"
#include "document/FitFile.h"
#include "table/FileError.h"
#include "table/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace ornel {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'O', 'R', 'N', 'E', 'L', 'R', 'C', 'V'};
constexpr std::uint32_t kVersion = 1;
constexpr std::string_view kIndexSuffix = ".index";
constexpr std::string_view kLockSuffix = ".lock";

// Little-endian fields, as the table file keeps its own.
class TWriter {
public:
    template <class T> void Put(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Bytes.append(reinterpret_cast<const char*>(bytes), sizeof(T));
    }
    void Text(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        Bytes += text;
    }
    std::string Bytes;
};

class TReader {
public:
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    template <class T> bool Get(T& value) {
        if (bytes_.size() - at_ < sizeof(T))
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool Text(std::string& text) {
        std::uint32_t size = 0;
        if (!Get(size) || bytes_.size() - at_ < size)
            return false;
        text.assign(bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// What the .fit of a document holds of its figure: the legend, the titles and the names.
TFitDocument FigureFit(const TFigureOptions& figure) {
    TFitDocument fit;
    fit.Legend = figure.Legend;
    fit.TitleX = figure.TitleX;
    fit.TitleY = figure.TitleY;
    fit.XName = figure.Names.X;
    for (std::size_t s = 0; s < figure.Names.Series.size(); ++s)
        if (!figure.Names.Series[s].empty())
            fit.SeriesNames[static_cast<std::int32_t>(s + 1)] = figure.Names.Series[s];
    return fit;
}

std::string LockFileOf(const std::string& indexFile) {
    return indexFile.substr(0, indexFile.size() - kIndexSuffix.size()) + std::string(kLockSuffix);
}

// The index without the table: the table file's name beside it, and the rest of the copy.
std::string EncodeIndex(const TRecoveryCopy& copy, const std::string& tableName) {
    TWriter w;
    w.Bytes.append(kMagic, sizeof kMagic);
    w.Put(kVersion);
    w.Put(copy.SavedAt);
    w.Text(copy.FileName);
    w.Text(tableName);
    w.Put(static_cast<std::uint32_t>(copy.SeriesDisplay.size()));
    for (const TSeriesDisplay& d : copy.SeriesDisplay) {
        w.Put(d.Marker);
        w.Put(d.Color);
        w.Put(static_cast<std::uint8_t>(d.Visible));
        w.Put(d.Approximation);
    }
    w.Put(static_cast<std::uint32_t>(copy.Approximations.size()));
    for (const TFunctionRecord& r : copy.Approximations) {
        w.Put(r.Color);
        w.Put(static_cast<std::uint8_t>(r.ShowCurve));
        w.Put(static_cast<std::uint8_t>(r.AutoRecalc));
        w.Put(r.FuncCount);
        w.Put(r.Series);
        w.Put(r.ErrorMeasure);
        w.Put(static_cast<std::uint8_t>(r.Failed));
        w.Put(r.LineWidth);
        for (double c : r.Coef)
            w.Put(c);
        for (const std::string& text : r.Texts)
            w.Text(text);
    }
    // The legend, titles and names as the .fit beside a table keeps them; an index that ends
    // before them (written before they were kept) has none.
    w.Text(WriteFitText(FigureFit(copy.Figure)));
    return w.Bytes;
}

bool DecodeIndex(std::string_view bytes, TRecoveryCopy& copy, std::string& tableName) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    TReader r(bytes.substr(sizeof kMagic));
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    if (!r.Get(version) || version != kVersion || !r.Get(copy.SavedAt) || !r.Text(copy.FileName) ||
        !r.Text(tableName) || !r.Get(count))
        return false;
    copy.SeriesDisplay.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        TSeriesDisplay d;
        std::uint8_t visible = 0;
        if (!r.Get(d.Marker) || !r.Get(d.Color) || !r.Get(visible) || !r.Get(d.Approximation))
            return false;
        d.Visible = visible != 0;
        copy.SeriesDisplay.push_back(d);
    }
    if (!r.Get(count))
        return false;
    copy.Approximations.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        TFunctionRecord& a = copy.Approximations.emplace_back();
        std::uint8_t show = 0;
        std::uint8_t autoRecalc = 0;
        std::uint8_t failed = 0;
        if (!r.Get(a.Color) || !r.Get(show) || !r.Get(autoRecalc) || !r.Get(a.FuncCount) ||
            !r.Get(a.Series) || !r.Get(a.ErrorMeasure) || !r.Get(failed) || !r.Get(a.LineWidth))
            return false;
        a.ShowCurve = show != 0;
        a.AutoRecalc = autoRecalc != 0;
        a.Failed = failed != 0;
        for (double& c : a.Coef)
            if (!r.Get(c))
                return false;
        for (int k = 0; k < kMaxBasisFunctions; ++k) {
            if (!r.Text(a.Texts[k]))
                return false;
            CompileFormula(a.Funcs[k], a.Texts[k]);
        }
    }
    copy.Figure = TFigureOptions{};
    if (r.AtEnd())
        return true;
    std::string fitText;
    TFitDocument fit;
    std::string problem;
    if (!r.Text(fitText) || !ReadFitText(fitText, fit, problem))
        return false;
    copy.Figure.Legend = fit.Legend;
    copy.Figure.TitleX = fit.TitleX;
    copy.Figure.TitleY = fit.TitleY;
    copy.Figure.Names.X = fit.XName;
    for (const auto& [series, name] : fit.SeriesNames) {
        if (static_cast<std::size_t>(series) > copy.SeriesDisplay.size())
            continue; // names only the series the copy has
        copy.Figure.Names.Series.resize(
            std::max(copy.Figure.Names.Series.size(), static_cast<std::size_t>(series)));
        copy.Figure.Names.Series[static_cast<std::size_t>(series - 1)] = name;
    }
    return r.AtEnd();
}

// The lock of a copy is free: its program has gone.
bool LockIsFree(const std::string& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

} // namespace

TRecoveryCopy TakeRecoveryCopy(const TAppState& state) {
    TRecoveryCopy copy;
    copy.FileName = state.FileName;
    copy.SavedAt = static_cast<std::int64_t>(std::time(nullptr));
    copy.Table = state.Table();
    copy.Approximations = state.Approximations;
    copy.SeriesDisplay = state.SeriesDisplay;
    copy.Figure = state.Figure;
    return copy;
}

void RestoreRecoveryCopy(TAppState& state, TRecoveryCopy copy) {
    state.AdoptDocument(std::move(copy.Table), std::move(copy.Approximations),
                        std::move(copy.SeriesDisplay), std::move(copy.FileName),
                        std::move(copy.Figure));
}

std::string RecoveryFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return (fs::path(state) / "ornel").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "ornel").string();
}

std::vector<std::string> FindLeftoverCopies(const std::string& folder) {
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        if (!name.ends_with(kIndexSuffix) || !LockIsFree(LockFileOf(name)))
            continue;
        found.emplace_back(entry.last_write_time(error), name);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::string> names;
    for (auto& [time, name] : found)
        names.push_back(std::move(name));
    return names;
}

namespace {

// The whole of a small file of ours; an index is a few hundred bytes, so anything much
// larger is not one.
std::string ReadSmallFile(const std::string& fileName) {
    constexpr std::int64_t kLargestIndex = 1 << 20;
    TInputFile file(fileName);
    if (file.Size() > kLargestIndex)
        return {};
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    bytes.resize(ReadFileAt(file.Fd(), fileName, bytes.data(), bytes.size(), 0));
    return bytes;
}

} // namespace

bool ReadRecoveryCopy(const std::string& indexFile, TRecoveryCopy& copy) {
    std::string tableName;
    try {
        if (!DecodeIndex(ReadSmallFile(indexFile), copy, tableName) || tableName.empty() ||
            tableName.find('/') != std::string::npos)
            return false;
        return copy.Table.LoadFromFile((fs::path(indexFile).parent_path() / tableName).string());
    } catch (const TFileError&) {
        return false;
    }
}

void RemoveRecoveryCopy(const std::string& indexFile) {
    std::error_code error;
    TRecoveryCopy copy;
    std::string tableName;
    try {
        if (DecodeIndex(ReadSmallFile(indexFile), copy, tableName) && !tableName.empty() &&
            tableName.find('/') == std::string::npos)
            fs::remove(fs::path(indexFile).parent_path() / tableName, error);
    } catch (const TFileError&) {
    }
    fs::remove(indexFile, error);
    fs::remove(LockFileOf(indexFile), error);
}

TRecoveryFile::TRecoveryFile(std::string folder) : folder_(std::move(folder)) {
    std::error_code error;
    fs::create_directories(folder_, error);
    stem_ = (fs::path(folder_) /
             ("ornel-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr))))
                .string();
    index_ = stem_ + std::string(kIndexSuffix);
    // Held until the program ends, by the system when it ends abnormally.
    lock_ = ::open((stem_ + std::string(kLockSuffix)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0)
        ::flock(lock_, LOCK_EX | LOCK_NB);
    thread_ = std::thread([this] { Run(); });
}

TRecoveryFile::~TRecoveryFile() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (lock_ >= 0) {
        if (!Exists()) {
            std::error_code error;
            fs::remove(stem_ + std::string(kLockSuffix), error);
        }
        ::close(lock_);
    }
}

void TRecoveryFile::Write(TRecoveryCopy copy) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(copy);
    }
    wake_.notify_all();
}

void TRecoveryFile::WriteNow(const TRecoveryCopy& copy) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !writing_; });
    writing_ = true;
    lock.unlock();
    try {
        WriteCopy(copy);
    } catch (...) {
        lock.lock();
        writing_ = false;
        idle_.notify_all();
        throw;
    }
    lock.lock();
    writing_ = false;
    idle_.notify_all();
}

void TRecoveryFile::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void TRecoveryFile::Remove() {
    std::unique_lock lock(mutex_);
    pending_.reset();
    idle_.wait(lock, [this] { return !writing_; });
    std::error_code error;
    fs::remove(index_, error);
    if (!table_.empty())
        fs::remove(table_, error);
    table_.clear();
}

bool TRecoveryFile::Exists() const {
    std::error_code error;
    return fs::exists(index_, error);
}

void TRecoveryFile::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (!pending_)
            return; // stopping with nothing to write
        TRecoveryCopy copy = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        lock.unlock();
        try {
            WriteCopy(copy);
        } catch (const TFileError&) {
            // A full disk or a missing folder: the next write tries again.
        }
        lock.lock();
        writing_ = false;
        idle_.notify_all();
        if (stop_ && !pending_)
            return;
    }
}

void TRecoveryFile::WriteCopy(const TRecoveryCopy& copy) {
    std::error_code error;
    fs::create_directories(folder_, error);
    // A new table file each time: the index names one that is complete, and only then does
    // the one it named before go.
    const std::string table = stem_ + "-" + std::to_string(++generation_) + ".quor";
    copy.Table.SaveToFile(table);
    const std::string index = EncodeIndex(copy, fs::path(table).filename().string());
    try {
        WriteFileSafely(index_, index.data(), index.size());
    } catch (...) {
        fs::remove(table, error);
        throw;
    }
    if (!table_.empty())
        fs::remove(table_, error);
    table_ = table;
}

} // namespace ornel
