#include "app/state/RecentFiles.h"

#include <algorithm>

namespace ornel {

TRecentFiles::TRecentFiles(const std::vector<std::string>& stored) {
    // Oldest first, so that the newest place of a repeated name is the one kept.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        Add(*it);
}

void TRecentFiles::Add(const std::string& path) {
    if (path.empty())
        return;
    Remove(path);
    items_.insert(items_.begin(), path);
    if (items_.size() > kCapacity)
        items_.resize(kCapacity);
}

bool TRecentFiles::Remove(const std::string& path) {
    const auto it = std::find(items_.begin(), items_.end(), path);
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

} // namespace ornel
