#pragma once
// The files opened or saved last, newest first: what "Последние &файлы" lists. Paths are
// compared as given, so the caller hands in one spelling per file (an absolute, cleaned path).

#include <cstddef>
#include <string>
#include <vector>

namespace ornel {

class TRecentFiles {
public:
    static constexpr std::size_t kCapacity = 8;

    TRecentFiles() = default;
    // A list as it was stored, newest first: empty names and repeats are dropped (the newer
    // place wins) and it is cut to the capacity.
    explicit TRecentFiles(const std::vector<std::string>& stored);

    // The file was opened or saved: it moves to the front, and the oldest drops off a full list.
    void Add(const std::string& path);
    // False when the file was not listed.
    bool Remove(const std::string& path);

    const std::vector<std::string>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<std::string> items_;
};

} // namespace ornel
