#pragma once

#include <QString>

namespace quorlin {

// Plaintext taken out of encrypted backups (their Manifest.db, databases and attachments) lives
// apart from everything else, in one folder per running program inside the cache folder:
// <cache>/decrypted/<session>, folders 0700 and files 0600. A session holds a lock on its folder
// while it runs, so another program's cleanup leaves it alone.

// This program's folder, created (with its lock) on first use. Throws FileSystemError when it
// cannot be made private.
[[nodiscard]] QString decryptedFilesFolder();

// Removes this program's folder and every folder left by a program that ended without removing
// its own (a crash). Both programs call it at start and at quit.
void removeDecryptedFiles();

// Creates `path` as a folder only its owner may enter, or makes an existing one so; false when it
// is not a real folder or cannot be made private.
[[nodiscard]] bool makePrivateFolder(const QString &path);

} // namespace quorlin
