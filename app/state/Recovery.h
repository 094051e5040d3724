#pragma once
// The recovery copy: while the table has unsaved changes the program keeps a copy of the
// table, the approximations, the series display records and the file name in the user's
// state folder, so that a crash loses little. Each running program keeps its own copy; a
// copy whose program has gone is a leftover that the next start offers to restore.
//
// A copy is two files: the table in the table file format, under a name of its own for
// every write, and a small index file naming it with the rest of the document. The index is
// replaced atomically after its table is complete, so a copy is always whole. A lock held
// for the life of the program tells a running program's copy from a leftover.
//
// The folder is the user's own or it is not used: it is made 0700, and a folder that belongs
// to someone else or that others may write in turns the copies off. Every file is made new
// (never through a name someone else put there: no link is followed, no FIFO opened), and
// existing ones are read only when they are regular files.

#include "approx/Approximation.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ornel {

// What a recovery copy holds.
struct TRecoveryCopy {
    std::string FileName;     // the document's file name (8-bit); empty: none yet
    std::int64_t SavedAt = 0; // seconds since the epoch, when the copy was taken
    TQuorTable Table;
    std::vector<TFunctionRecord> Approximations; // their codes compiled from their texts
    std::vector<TSeriesDisplay> SeriesDisplay;
    TFigureOptions Figure; // the legend, titles and names the .fit keeps
};

class TAppState;

// The shown document as a copy keeps it (the table copied), taken now.
TRecoveryCopy TakeRecoveryCopy(const TAppState& state);
// Makes a copy the shown document: unsaved, with its file name, a new history.
void RestoreRecoveryCopy(TAppState& state, TRecoveryCopy copy);

// $XDG_STATE_HOME/ornel, or ~/.local/state/ornel when that is not set; empty (no copies)
// when neither is set.
std::string RecoveryFolder();

// The index files of the copies in folder whose programs have gone, newest first.
std::vector<std::string> FindLeftoverCopies(const std::string& folder);
// Reads a copy by its index file; false when it is not a whole copy this version can read.
bool ReadRecoveryCopy(const std::string& indexFile, TRecoveryCopy& copy);
// Removes a copy: its index, every table file of its program and its lock.
void RemoveRecoveryCopy(const std::string& indexFile);
// Moves a copy this version cannot read, with its table files, into the folder "unreadable"
// beside it, where the user finds it; gives the index's new path (the old one when it could
// not be moved).
std::string SetAsideRecoveryCopy(const std::string& indexFile);
// Name of the folder beside the copies where unreadable ones are put.
inline constexpr const char* kUnreadableFolder = "unreadable";

// How a recovery file decides about its folder and waits for its thread.
struct TRecoveryOptions {
    // The user the folder must belong to: the effective user. A test that cannot give a
    // folder to someone else names another user instead.
    uid_t User;
    // How long Remove waits for a write under way before it leaves the removal to the
    // writing thread.
    std::chrono::milliseconds RemoveWait{1000};
    // Run on the writing thread before each write (a test holds a write there).
    std::function<void()> BeforeWrite;
    TRecoveryOptions();
};

// This program's copy. Writes run on a thread of their own, so that a large table never
// holds up the user; a write asked for while one runs follows it with the newest copy.
class TRecoveryFile {
public:
    explicit TRecoveryFile(std::string folder = RecoveryFolder(),
                           TRecoveryOptions options = TRecoveryOptions());
    // Waits for a write under way; the copy stays (a normal exit calls Remove first).
    ~TRecoveryFile();
    TRecoveryFile(const TRecoveryFile&) = delete;
    TRecoveryFile& operator=(const TRecoveryFile&) = delete;

    // Hands a copy to the writing thread.
    void Write(TRecoveryCopy copy);
    // Writes a copy on the calling thread; raises TFileError.
    void WriteNow(const TRecoveryCopy& copy);
    // Waits until no write is waiting or under way.
    void Flush();
    // Removes the copy (the table was saved, or the program ends normally). A write waiting
    // is dropped. A write under way is waited for a moment only; when it outlasts that, the
    // writing thread removes the copy once it is done and Remove gives false.
    bool Remove();

    // Whether copies are kept; when not, why (a sentence part in Russian, UTF-8).
    bool On() const { return dir_ >= 0; }
    const std::string& Refusal() const { return refusal_; }

    const std::string& IndexFile() const { return index_; }
    const std::string& Folder() const { return folder_; }
    // Whether the copy exists on disk now.
    bool Exists() const;

private:
    void OpenFolder(uid_t user);
    void Run();
    void WriteCopy(const TRecoveryCopy& copy);
    void RemoveFiles(); // with mutex_ held and no write under way
    // Creates name in the folder for writing; -1 with errno when it cannot.
    int CreateFile(const std::string& name) const;

    std::string folder_;
    std::string index_;
    std::string stem_;  // file name: the copy's files are stem_ + ".index" and stem_ + "-N.quor"
    std::string table_; // file name of the table the index names now; empty: none
    std::uint64_t generation_ = 0;
    int dir_ = -1; // the folder, checked; -1: copies are off
    int lock_ = -1;
    std::string refusal_;
    TRecoveryOptions options_;
    bool removeAfterWrite_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<TRecoveryCopy> pending_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace ornel
