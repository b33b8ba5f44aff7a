#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace quorlin {

// A conversation title as a file or folder name that every common file system takes: none of
// / \ : * ? " < > |, no control characters, no leading dot (a hidden file), no trailing dot or
// space, not a reserved device name, and short enough for a numbered suffix and an extension.
// A title that leaves nothing usable gives "Conversation".
[[nodiscard]] QString safeExportName(const QString &title);

// The form in which two names are the same on a case-insensitive file system.
[[nodiscard]] QString exportNameKey(const QString &name);

// Hands out export names in a folder. Names already taken (recorded earlier, files of someone
// else in the folder) are never given again; a wanted name that is taken gets " (2)", " (3)" and
// so on, compared case-insensitively.
class ExportNamePool {
public:
    // Marks a name as taken; true when it was free.
    bool take(const QString &name);
    [[nodiscard]] bool isTaken(const QString &name) const;
    // The wanted name, or the first free numbered form of it; the result is taken.
    [[nodiscard]] QString claim(const QString &wanted);

private:
    QSet<QString> m_taken; // exportNameKey of every name handed out or reserved
};

} // namespace quorlin
