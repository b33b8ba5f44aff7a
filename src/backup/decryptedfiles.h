#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorlin {

// Plaintext taken out of encrypted backups (their Manifest.db, databases and attachments) lives
// apart from everything else, in one folder per running program, folders 0700 and files 0600:
//  - under $XDG_RUNTIME_DIR when it is a folder private to this user with room for what is about
//    to be decrypted: memory-backed, and removed by the system when the user logs out, so nothing
//    survives on disk even when the program is killed;
//  - else in the cache folder: <cache>/decrypted/<session>.
// A session holds a lock on its folder while it runs, so another program's cleanup leaves it alone.

// Bytes that writing into $XDG_RUNTIME_DIR leaves free at least. That file system is a small tmpfs
// (about a tenth of memory) which the desktop session needs too.
inline constexpr qint64 runtimeFolderReserve = 64LL * 1024 * 1024;

// Free bytes on the file system holding a folder; nothing when that cannot be read.
using FreeSpaceProbe = std::function<std::optional<qint64>(const QString &folder)>;

// The folder that plaintext sessions go into for `bytesAboutToWrite` more bytes: the one under
// `runtimeFolder` (the value of XDG_RUNTIME_DIR) when that is set, is a real folder owned by this
// user that no one else may enter, and keeps runtimeFolderReserve free after the write; else the
// one in the cache folder.
[[nodiscard]] QString decryptedFilesRoot(qint64 bytesAboutToWrite, const QString &runtimeFolder,
                                         const FreeSpaceProbe &freeSpace);

// This program's folder for `bytesAboutToWrite` more bytes of plaintext, created (with its lock) on
// first use; a program may hold one in each place when the memory-backed one fills up. Throws
// FileSystemError when it cannot be made private, or once closeDecryptedFiles() ran.
[[nodiscard]] QString decryptedFilesFolder(qint64 bytesAboutToWrite = 0);

// Removes this program's folders and every folder, in either place, left by a program that ended
// without removing its own (a crash, a kill). Both programs call it at start.
void removeDecryptedFiles();

// removeDecryptedFiles() at quit: after it, decryptedFilesFolder() refuses, so work still running
// on another thread cannot start a new folder that nothing would remove.
void closeDecryptedFiles();

// Creates `path` as a folder only its owner may enter, or makes an existing one so; false when it
// is not a real folder or cannot be made private.
[[nodiscard]] bool makePrivateFolder(const QString &path);

} // namespace quorlin
