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

#include "approx/Approximation.h"
#include "settings/PlotSettings.h"
#include "table/QuorTable.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// $XDG_STATE_HOME/ornel, or ~/.local/state/ornel when that is not set.
std::string RecoveryFolder();

// The index files of the copies in folder whose programs have gone, newest first.
std::vector<std::string> FindLeftoverCopies(const std::string& folder);
// Reads a copy by its index file; false when it is not a whole copy.
bool ReadRecoveryCopy(const std::string& indexFile, TRecoveryCopy& copy);
// Removes a copy: its index and its table.
void RemoveRecoveryCopy(const std::string& indexFile);

// This program's copy. Writes run on a thread of their own, so that a large table never
// holds up the user; a write asked for while one runs follows it with the newest copy.
class TRecoveryFile {
public:
    explicit TRecoveryFile(std::string folder = RecoveryFolder());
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
    // is dropped.
    void Remove();

    const std::string& IndexFile() const { return index_; }
    const std::string& Folder() const { return folder_; }
    // Whether the copy exists on disk now.
    bool Exists() const;

private:
    void Run();
    void WriteCopy(const TRecoveryCopy& copy);

    std::string folder_;
    std::string index_;
    std::string stem_;  // the copy's files are stem_ + ".index" and stem_ + "-N.quor"
    std::string table_; // the table file the index names now; empty: none
    std::uint64_t generation_ = 0;
    int lock_ = -1;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<TRecoveryCopy> pending_;
    bool writing_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace ornel
