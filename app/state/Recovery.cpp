/*
 * Keeps a copy of the open document on disk for recovery after an abnormal exit, in a private
 * folder, as a table file per write plus a small index that names that table and holds the display
 * settings, approximation records and figure texts. TRecoveryFile owns one program's files: a lock
 * file held with flock for its lifetime, and a background thread that writes the newest copy
 * handed to Write, while WriteNow, Flush and Remove coordinate with it through one mutex and the
 * pending and writing flags. At start-up FindLeftoverCopies lists indexes whose lock is free,
 * ReadRecoveryCopy loads one, and RemoveRecoveryCopy or SetAsideRecoveryCopy disposes of it. Files
 * are reached relative to an opened folder descriptor, without following links.
 */
#include "app/state/Recovery.h"

#include "app/state/AppState.h"
#include "document/FitFile.h"
#include "table/FileError.h"
#include "table/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ornel {

namespace {

namespace fs = std::filesystem;

// The first bytes of every index; DecodeIndex refuses any file that does not begin with exactly
// these eight.
constexpr char kMagic[8] = {'O', 'R', 'N', 'E', 'L', 'R', 'C', 'V'};
// An index of any other version is refused whole, not read in part.
constexpr std::uint32_t kVersion = 1;
// File names are a stem plus one of these; temporary indexes add "-N" after the index suffix.
constexpr std::string_view kIndexSuffix = ".index";
constexpr std::string_view kLockSuffix = ".lock";

// Little-endian fields, as the table file keeps its own.
class TWriter {
public:
    // Appends the value's bytes as they lie in memory, so T must be a plain value type whose
    // layout TReader::Get reads back the same way.
    template <class T> void Put(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        Bytes.append(reinterpret_cast<const char*>(bytes), sizeof(T));
    }
    // A 32-bit length, then the raw bytes: "abc" takes 4 + 3 = 7 bytes.
    void Text(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        Bytes += text;
    }
    std::string Bytes;
};

class TReader {
public:
    explicit TReader(std::string_view bytes) : bytes_(bytes) {}
    // Fails without moving when fewer than sizeof(T) bytes remain; at_ never passes the end, so
    // the subtraction cannot wrap.
    template <class T> bool Get(T& value) {
        if (bytes_.size() - at_ < sizeof(T))
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    // The stored length is checked against what is left before any copy, so a corrupt length
    // larger than the rest fails instead of reading past the end.
    bool Text(std::string& text) {
        std::uint32_t size = 0;
        if (!Get(size) || bytes_.size() - at_ < size)
            return false;
        text.assign(bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    // Lets DecodeIndex tell an index that stops before the figure text from one with trailing
    // bytes.
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// What the .fit of a document holds of its figure: the legend, the titles and the names.
TFitDocument FigureFit(const TFigureOptions& figure) {
    // Series names are keyed from 1 and empty ones are skipped: names {"a", "", "c"} give keys 1
    // and 3.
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

// The index without the table: the table file's name beside it, and the rest of the copy.
std::string EncodeIndex(const TRecoveryCopy& copy, const std::string& tableName) {
    // The field order here must match DecodeIndex read for read: magic, version, time, file name,
    // table name, the counted display records, the counted approximation records, then the figure
    // text.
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
        // Coef and Texts are written whole with no count, so the reader must know their fixed
        // lengths.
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

// Returns false at the first short or mismatched field, leaving copy partly filled; callers use it
// only on true.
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
            // Only the formula text is stored, so each compiled function is rebuilt from it here.
            CompileFormula(a.Funcs[k], a.Texts[k]);
        }
    }
    // Reset first, so an index that ends before the figure text leaves the default figure.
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
    // Names for series past the copy's display count are dropped; the list grows to the largest
    // kept number, gaps empty: three series with names for 1 and 3 give {"a", "", "c"}.
    for (const auto& [series, name] : fit.SeriesNames) {
        if (static_cast<std::size_t>(series) > copy.SeriesDisplay.size())
            continue; // names only the series the copy has
        copy.Figure.Names.Series.resize(
            std::max(copy.Figure.Names.Series.size(), static_cast<std::size_t>(series)));
        copy.Figure.Names.Series[static_cast<std::size_t>(series - 1)] = name;
    }
    // Anything after the figure text makes the whole index unreadable.
    return r.AtEnd();
}

// Opens an existing file of a copy to read it: never through a link, never waiting on a
// FIFO, and only a regular file; -1 otherwise.
int OpenExisting(int dir, const std::string& name, std::int64_t& size) {
    // O_NOFOLLOW makes a link fail to open, O_NONBLOCK keeps a FIFO from blocking the open, and
    // fstat then rejects anything that is not a regular file.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

// Owns one descriptor and closes it when leaving scope; a negative value means none. Copying is
// deleted so no descriptor is closed twice.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The folder of a file of a copy, opened for the calls relative to it.
int OpenFolderOf(const std::string& file) {
    // A bare file name has an empty parent, which opens the current folder.
    const fs::path folder = fs::path(file).parent_path();
    return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The whole of a small file of ours; an index is a few hundred bytes, so anything much
// larger is not one.
bool ReadSmallFile(int dir, const std::string& name, std::string& bytes) {
    // 1 MiB; a larger file is refused before memory is allocated for it.
    constexpr std::int64_t kLargestIndex = 1 << 20;
    std::int64_t size = 0;
    const TDescriptor file(OpenExisting(dir, name, size));
    if (file.Get() < 0 || size > kLargestIndex)
        return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    try {
        // Cut to the count ReadFileAt returns, so a file that shrank after fstat yields only what
        // was read.
        bytes.resize(ReadFileAt(file.Get(), name, bytes.data(), bytes.size(), 0));
    } catch (const TFileError&) {
        return false;
    }
    return true;
}

// The lock of a copy is free: its program has gone. A lock file that is not a regular file
// is no lock of ours and keeps the copy a stranger's.
bool LockIsFree(int dir, const std::string& lockName) {
    // A missing lock file counts as free; any other open failure counts as held.
    const int fd = ::openat(dir, lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info {};
    // flock locks belong to an open file description, so this fresh open conflicts even with a
    // lock this same process holds; the test lock is dropped by close.
    const bool free =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The stem of a file of a copy: "ornel-PID-TIME" of "ornel-PID-TIME.index", ".lock" or
// "-N.quor"; empty for a name that is none of them.
std::string StemOf(const std::string& name) {
    // "ornel-12-34-1.index" and "ornel-12-34-1.lock" give "ornel-12-34-1", and
    // "ornel-12-34-1-5.quor" cuts at its last dash to the same stem. A temporary "STEM.index-3"
    // matches none and gives empty. dash > 6 keeps at least one character after "ornel-".
    if (!name.starts_with("ornel-"))
        return {};
    for (std::string_view suffix : {kIndexSuffix, kLockSuffix})
        if (name.ends_with(suffix))
            return name.substr(0, name.size() - suffix.size());
    if (name.ends_with(".quor")) {
        const std::size_t dash = name.rfind('-');
        if (dash != std::string::npos && dash > 6)
            return name.substr(0, dash);
    }
    return {};
}

// The table files of a copy's program, "STEM-N.quor", and the indexes it had begun,
// "STEM.index-N".
std::vector<std::string> TablesOf(const std::string& folder, const std::string& stem) {
    // An unreadable folder leaves the error set and the loop empty, so the result is then an empty
    // list.
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if ((name.ends_with(".quor") && StemOf(name) == stem) ||
            name.starts_with(stem + std::string(kIndexSuffix) + "-"))
            names.push_back(name);
    }
    return names;
}

// Whether the program of a copy is still running, by the process number in its name: a
// lock file is made a moment before it is locked.
bool ProgramRuns(const std::string& stem) {
    // The number starts right after the six characters of "ornel-". Signal 0 only tests that the
    // process exists; EPERM means it exists but belongs to someone else.
    const long pid = std::strtol(stem.c_str() + 6, nullptr, 10);
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

TRecoveryCopy TakeRecoveryCopy(const TAppState& state) {
    // SavedAt is in whole seconds since the epoch.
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
    // Only an absolute XDG_STATE_HOME is used; an empty result makes TRecoveryFile refuse to
    // write.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return (fs::path(state) / "ornel").string();
    // Without a home of its own the user has no private place for copies: a shared one such
    // as /tmp would hand them to whoever made the folder first.
    const char* home = std::getenv("HOME");
    if (!home || *home != '/')
        return {};
    return (fs::path(home) / ".local" / "state" / "ornel").string();
}

std::vector<std::string> FindLeftoverCopies(const std::string& folder) {
    // Only copies whose programs no longer hold their locks are listed, the most recently written
    // first; pairs sort by time and then by path.
    const TDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
        return {};
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::string stem = StemOf(name);
        if (stem.empty() || !name.ends_with(kIndexSuffix) ||
            !LockIsFree(dir.Get(), stem + std::string(kLockSuffix)))
            continue;
        found.emplace_back(entry.last_write_time(error), entry.path().string());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<std::string> names;
    for (auto& [time, name] : found)
        names.push_back(std::move(name));
    return names;
}

bool ReadRecoveryCopy(const std::string& indexFile, TRecoveryCopy& copy) {
    const TDescriptor dir(OpenFolderOf(indexFile));
    std::string bytes;
    std::string tableName;
    // The table must be a bare name with no '/', so it is opened in the index's own folder through
    // dir.
    if (dir.Get() < 0 ||
        !ReadSmallFile(dir.Get(), fs::path(indexFile).filename().string(), bytes) ||
        !DecodeIndex(bytes, copy, tableName) || tableName.empty() ||
        tableName.find('/') != std::string::npos)
        return false;
    std::int64_t size = 0;
    const TDescriptor table(OpenExisting(dir.Get(), tableName, size));
    if (table.Get() < 0)
        return false;
    try {
        return copy.Table.LoadFromDescriptor(table.Get(), size, tableName);
    } catch (const TFileError&) {
        return false;
    }
}

void RemoveRecoveryCopy(const std::string& indexFile) {
    // Deletes the tables and temporary indexes of the stem first, then the index, then the lock
    // file; a failed unlink is passed over.
    const TDescriptor dir(OpenFolderOf(indexFile));
    if (dir.Get() < 0)
        return;
    const std::string folder = fs::path(indexFile).parent_path().string();
    const std::string stem = StemOf(fs::path(indexFile).filename().string());
    if (stem.empty())
        return;
    for (const std::string& table : TablesOf(folder, stem))
        ::unlinkat(dir.Get(), table.c_str(), 0);
    ::unlinkat(dir.Get(), (stem + std::string(kIndexSuffix)).c_str(), 0);
    ::unlinkat(dir.Get(), (stem + std::string(kLockSuffix)).c_str(), 0);
}

// Moves the index into kUnreadableFolder first; if that fails, the original path comes back and
// nothing has moved, so callers can compare paths. Later tables that fail to move stay where they
// are.
std::string SetAsideRecoveryCopy(const std::string& indexFile) {
    const TDescriptor dir(OpenFolderOf(indexFile));
    const std::string folder = fs::path(indexFile).parent_path().string();
    const std::string stem = StemOf(fs::path(indexFile).filename().string());
    if (dir.Get() < 0 || stem.empty())
        return indexFile;
    // An existing folder is accepted, but opening it with O_NOFOLLOW and O_DIRECTORY fails on a
    // link or non-folder put in its place.
    if (::mkdirat(dir.Get(), kUnreadableFolder, 0700) != 0 && errno != EEXIST)
        return indexFile;
    const TDescriptor aside(
        ::openat(dir.Get(), kUnreadableFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (aside.Get() < 0)
        return indexFile;
    std::vector<std::string> names = TablesOf(folder, stem);
    names.insert(names.begin(), stem + std::string(kIndexSuffix));
    for (const std::string& name : names)
        if (::renameat(dir.Get(), name.c_str(), aside.Get(), name.c_str()) != 0 && name == names[0])
            return indexFile;
    ::unlinkat(dir.Get(), (stem + std::string(kLockSuffix)).c_str(), 0);
    return (fs::path(folder) / kUnreadableFolder / names[0]).string();
}

// The folder must belong to the effective user unless the options name another.
TRecoveryOptions::TRecoveryOptions() : User(::geteuid()) {}

// Opens and checks the folder, clears stale locks, takes a lock under a fresh stem, and starts the
// writer thread last, so Run sees every member set.
TRecoveryFile::TRecoveryFile(std::string folder, TRecoveryOptions options)
    : folder_(std::move(folder)), options_(std::move(options)) {
    OpenFolder(options_.User);
    // The counter keeps stems distinct when several instances of this class are made in one
    // process within the same second.
    static std::atomic<int> serial = 0;
    const auto newStem = [] {
        return "ornel-" + std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr)) +
               "-" + std::to_string(++serial);
    };
    stem_ = newStem();
    if (dir_ >= 0) {
        // The locks of programs that have gone without a copy are theirs no more.
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
            const std::string name = entry.path().filename().string();
            const std::string stem = StemOf(name);
            // A lock file is removed only when its process is gone, nobody holds it, and no index
            // of the same stem exists.
            if (!stem.empty() && name.ends_with(kLockSuffix) && !ProgramRuns(stem) &&
                LockIsFree(dir_, name) &&
                ::faccessat(dir_, (stem + std::string(kIndexSuffix)).c_str(), F_OK,
                            AT_SYMLINK_NOFOLLOW) != 0)
                ::unlinkat(dir_, name.c_str(), 0);
        }
        // Held until the program ends, by the system when it ends abnormally. A name someone
        // else has taken is passed over.
        for (int attempt = 0; attempt < 16; ++attempt, stem_ = newStem()) {
            // O_EXCL fails with EEXIST on a taken name; up to 16 stems are tried, and any other
            // error stops at once, leaving no lock.
            lock_ = CreateFile(stem_ + std::string(kLockSuffix));
            if (lock_ >= 0 || errno != EEXIST)
                break;
        }
        // The result is not checked; the lock is held by this descriptor until close or process
        // exit.
        if (lock_ >= 0)
            ::flock(lock_, LOCK_EX | LOCK_NB);
    }
    // Empty when there is no folder, so no path to an index is formed.
    index_ = folder_.empty() ? std::string()
                             : (fs::path(folder_) / (stem_ + std::string(kIndexSuffix))).string();
    thread_ = std::thread([this] { Run(); });
}

// On any refusal dir_ is not set and refusal_ says why; Write then does nothing and WriteNow
// throws that text.
void TRecoveryFile::OpenFolder(uid_t user) {
    if (folder_.empty()) {
        refusal_ = "не заданы ни HOME, ни XDG_STATE_HOME";
        return;
    }
    // The folders above are made private too when they are new (~/.local/state is meant
    // to be).
    const fs::path folder(folder_);
    std::error_code error;
    // For "/home/u/.local/state/ornel" each of "/home", "/home/u" and so on is made 0700; existing
    // ones give EEXIST and keep their mode, and the first other failure stops the loop.
    for (fs::path above = folder.root_path(); const fs::path& part : folder.relative_path()) {
        above /= part;
        if (::mkdir(above.c_str(), 0700) != 0 && errno != EEXIST)
            break;
    }
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        refusal_ = "папку «" + folder_ + "» нельзя открыть: " + SystemErrorText(error);
        return;
    }
    struct stat info {};
    // The folder must belong to the user and be closed to writes by group and others.
    if (::fstat(dir, &info) != 0 || info.st_uid != user) {
        refusal_ = "папка «" + folder_ + "» принадлежит другому пользователю";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        refusal_ = "в папку «" + folder_ + "» могут писать другие пользователи";
    } else {
        dir_ = dir;
        return;
    }
    ::close(dir);
}

// O_EXCL guarantees a new file; a non-regular result is reported as EEXIST so the callers' retry
// loops try another name.
int TRecoveryFile::CreateFile(const std::string& name) const {
    const int fd = ::openat(dir_, name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// Run returns only with nothing pending, so a queued copy is written before join returns. The lock
// file is deleted only when no index remains; a copy left behind keeps an unlocked lock file.
TRecoveryFile::~TRecoveryFile() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (lock_ >= 0) {
        if (!Exists())
            ::unlinkat(dir_, (stem_ + std::string(kLockSuffix)).c_str(), 0);
        ::close(lock_);
    }
    if (dir_ >= 0)
        ::close(dir_);
}

// Only the newest copy waits: one not yet taken by the thread is replaced, and a removal awaiting
// the current write is cancelled.
void TRecoveryFile::Write(TRecoveryCopy copy) {
    if (dir_ < 0)
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(copy);
        removeAfterWrite_ = false; // the newest copy replaces the one being written
    }
    wake_.notify_all();
}

// Waits out any write in progress and marks writing_, so Flush and Remove wait for this one;
// errors reach the caller after writing_ is cleared.
void TRecoveryFile::WriteNow(const TRecoveryCopy& copy) {
    if (dir_ < 0)
        throw TFileError(folder_, refusal_);
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !writing_; });
    writing_ = true;
    removeAfterWrite_ = false;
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

// Returns once no copy is queued and none is being written.
void TRecoveryFile::Flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

// Drops the queued copy and waits up to RemoveWait for a running write; on timeout the thread
// removes the files after it and false is returned.
bool TRecoveryFile::Remove() {
    std::unique_lock lock(mutex_);
    pending_.reset();
    if (!idle_.wait_for(lock, options_.RemoveWait, [this] { return !writing_; })) {
        removeAfterWrite_ = true;
        return false;
    }
    RemoveFiles();
    return true;
}

// Called with the mutex held; deletes the index and the table it named, and forgets that table.
void TRecoveryFile::RemoveFiles() {
    if (dir_ < 0)
        return;
    ::unlinkat(dir_, (stem_ + std::string(kIndexSuffix)).c_str(), 0);
    if (!table_.empty())
        ::unlinkat(dir_, table_.c_str(), 0);
    table_.clear();
}

// Tests the index name itself, not a link's target.
bool TRecoveryFile::Exists() const {
    if (dir_ < 0)
        return false;
    return ::faccessat(dir_, (stem_ + std::string(kIndexSuffix)).c_str(), F_OK,
                       AT_SYMLINK_NOFOLLOW) == 0;
}

// The mutex is held except while BeforeWrite and WriteCopy run; only TFileError is caught, and the
// copy that failed is not retried.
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
            if (options_.BeforeWrite)
                options_.BeforeWrite();
            WriteCopy(copy);
        } catch (const TFileError&) {
            // A full disk or a missing folder: the next write tries again.
        }
        lock.lock();
        writing_ = false;
        // A removal is done only when no newer copy has been queued in the meantime.
        if (removeAfterWrite_ && !pending_) {
            // Saved while this copy was being written: it is not wanted any more.
            removeAfterWrite_ = false;
            RemoveFiles();
        }
        idle_.notify_all();
        if (stop_ && !pending_)
            return;
    }
}

// Table and temporary index share generation_: the first call writes "STEM-1.quor" and
// "STEM.index-2", renamed to "STEM.index"; the next writes "STEM-3.quor" and "STEM.index-4", and
// after the rename deletes "STEM-1.quor".
void TRecoveryFile::WriteCopy(const TRecoveryCopy& copy) {
    // A new table file each time: the index names one that is complete, and only then does
    // the one it named before go. A name taken by someone else is passed over.
    std::string table;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        table = stem_ + "-" + std::to_string(++generation_) + ".quor";
        fd = CreateFile(table);
        // Attempts 0 to 16, so seventeen names are tried on EEXIST before giving up.
        if (fd < 0 && (errno != EEXIST || attempt == 16)) {
            const int error = errno;
            throw TFileError((fs::path(folder_) / table).string(), error);
        }
    }
    // Deletes the named file and throws; it never returns.
    const auto fail = [&](const std::string& name, int error) {
        ::unlinkat(dir_, name.c_str(), 0);
        throw TFileError((fs::path(folder_) / name).string(), error);
    };
    {
        const TDescriptor file(fd);
        try {
            copy.Table.SaveToDescriptor(fd, table);
        } catch (const TFileError&) {
            ::unlinkat(dir_, table.c_str(), 0);
            throw;
        }
        // The table reaches the disk before any index can name it.
        if (::fsync(fd) != 0)
            fail(table, errno);
    }
    // The index under a name of its own first, then renamed over the last one.
    const std::string bytes = EncodeIndex(copy, table);
    std::string temporary;
    int indexFd = -1;
    for (int attempt = 0; indexFd < 0; ++attempt) {
        temporary = stem_ + ".index-" + std::to_string(++generation_);
        indexFd = CreateFile(temporary);
        if (indexFd < 0 && (errno != EEXIST || attempt == 16)) {
            const int error = errno;
            ::unlinkat(dir_, table.c_str(), 0);
            throw TFileError((fs::path(folder_) / temporary).string(), error);
        }
    }
    {
        const TDescriptor file(indexFd);
        const char* at = bytes.data();
        std::size_t left = bytes.size();
        // Partial writes continue from where they stopped, EINTR retries, and a zero-byte write is
        // reported as EIO.
        while (left > 0) {
            const ssize_t done = ::write(indexFd, at, left);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                const int error = done < 0 ? errno : EIO;
                ::unlinkat(dir_, table.c_str(), 0);
                fail(temporary, error);
            }
            at += done;
            left -= static_cast<std::size_t>(done);
        }
        if (::fsync(indexFd) != 0) {
            const int error = errno;
            ::unlinkat(dir_, table.c_str(), 0);
            fail(temporary, error);
        }
    }
    // rename replaces the old index in one step, so a reader finds either the old index with its
    // table or the new one. On failure the new table and temporary are removed and the previous
    // pair stays.
    if (::renameat(dir_, temporary.c_str(), dir_, (stem_ + std::string(kIndexSuffix)).c_str()) !=
        0) {
        const int error = errno;
        ::unlinkat(dir_, table.c_str(), 0);
        fail(temporary, error);
    }
    // The table named before is deleted only once the new index is in place.
    if (!table_.empty())
        ::unlinkat(dir_, table_.c_str(), 0);
    table_ = table;
}

} // namespace ornel
