#pragma once

#include <QString>

namespace quorlin {

// A ".working-" folder that its writer holds: a listing removes ".working-" leftovers, but never
// one that a writer (a backup being staged, a sample being written) still holds. The hold is an
// advisory lock on the folder itself, so it ends with the writer even when the writer dies, and
// the leftover is removed by the next listing.
class WorkingFolderHold {
public:
    // Creates the folder (with missing parents) and holds it. Throws FileSystemError.
    explicit WorkingFolderHold(const QString &path);
    ~WorkingFolderHold();
    WorkingFolderHold(const WorkingFolderHold &) = delete;
    WorkingFolderHold &operator=(const WorkingFolderHold &) = delete;

private:
    int m_fd = -1;
};

// Removes a ".working-" leftover unless a writer holds it: a folder with everything in it, a link
// as a link. False when it is held or could not be removed.
bool removeUnheldWorkingItem(const QString &path);

} // namespace quorlin
