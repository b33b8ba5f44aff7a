#pragma once

#include <QString>

namespace quorlin {

// Whether a name from outside (a database, a device, a command line) stays one entry inside the
// folder it is joined to: not empty, not "." or "..", no "/" and no NUL.
[[nodiscard]] bool isSafeEntryName(const QString &name);

// Removes a file, a link (as a link, never what it points to) or a folder with everything in it,
// never following links. False when nothing was there or something could not be removed.
bool removeTree(const QString &path);

// Makes a folder and the folders above it that are missing. Throws FileSystemError when it cannot,
// or when something other than a folder is in the way.
void makeFolder(const QString &path);

enum class HiddenEntries { skip, count };

// Bytes the folder's regular files occupy on disk (allocated blocks, not apparent lengths).
// Symbolic links are neither counted nor followed. Hidden files and folders are skipped with
// everything inside them unless asked for. 0 when the folder cannot be read.
[[nodiscard]] qint64 allocatedSize(const QString &folder, HiddenEntries hidden = HiddenEntries::skip);

} // namespace quorlin
