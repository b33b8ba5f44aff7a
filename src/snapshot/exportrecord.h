#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace quorlin {

// One conversation as an earlier export into the folder wrote it.
struct ExportRecordEntry {
    QString title;
    QString name;        // the name made from the title, kept by later runs
    QString file;        // the file or folder name inside the export folder
    QString fingerprint; // what the conversation and the settings were when it was written
    qint64 messages = 0;
    qint64 attachments = 0;
    int missingAttachments = 0;
    std::optional<QDateTime> firstDate;
    std::optional<QDateTime> lastDate;

    friend bool operator==(const ExportRecordEntry &, const ExportRecordEntry &) = default;
};

// The small record an "export all" keeps in its folder: which phone it exported and, by
// conversation id, what it wrote.
struct ExportRecord {
    QString phone;         // SHA-256 of the phone's UDID, in hexadecimal
    qint64 editedUpTo = 0; // the latest edit or unsending the export has seen (raw database date)
    QMap<QString, ExportRecordEntry> entries;

    // The record in `folder`; empty when there is none. A damaged record, or entries naming
    // anything but a plain name inside the folder, are ignored (logged), so a changed record can
    // never make an export write elsewhere.
    [[nodiscard]] static ExportRecord load(const QString &folder);
    // Writes it atomically. Throws FileSystemError.
    void save(const QString &folder) const;

    [[nodiscard]] static QString fileName(); // ".quorlin-export.json"
};

} // namespace quorlin
