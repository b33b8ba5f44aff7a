#pragma once

#include "model/attachment.h"
#include "model/message.h"
#include "support/quorlinerror.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

class AttachmentCopyIndex;
class BackupManifestService;

// One attachment's share of an extraction: the backup file, the copy's location, and whether the
// copy still has to be made. `message` and `attachment` are positions in the list that was planned;
// `attachment` counts the message's files (Message::file).
struct PlannedCopy {
    qsizetype message = 0;
    qsizetype attachment = 0;
    QString sourceRoot; // the snapshot folder the source must lie beneath
    QString source;
    QString target;
    bool needsCopy = true;
    std::optional<QByteArray> key; // an encrypted backup's file key: the copy is decrypted
    qint64 plainSize = 0;
};

// A failure to extract one attachment: code 400 for an attachment without a device path, 404
// for one the backup's manifest does not list.
class AttachmentServiceError : public QuorlinError {
public:
    AttachmentServiceError(int code, QString description)
        : m_code(code), m_description(std::move(description))
    {
    }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] static QString domain() { return QStringLiteral("AttachmentService"); }
    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
    QString m_description;
};

// Copies the attachments of one conversation out of a backup's hashed store into
// Extracted/<chat guid>/attachments under their readable names; an encrypted backup's attachments
// are decrypted into the same layout inside decryptedFilesFolder() instead. The folder doubles as a cache: a
// copy is reused when it was made from the same backup file with the same size, so loading a
// conversation again copies nothing, while another attachment of the same name (another message,
// another phone) gets a numbered copy of its own. Naming and copying are separate steps: names are
// assigned one at a time in message order, the copies may then run in parallel.
class AttachmentService {
public:
    // Creates the conversation's attachment folder; throws FileSystemError when that fails.
    AttachmentService(BackupManifestService &manifest, const QString &chatGuid);

    // The attachment pointing at its copy; throws AttachmentServiceError, FileSystemError or the
    // manifest's DatabaseError.
    [[nodiscard]] Attachment extractAttachment(const Attachment &attachment) const;
    // Every attachment of every message; a failure is logged and leaves that attachment as it was.
    [[nodiscard]] QList<Message> extractAttachments(QList<Message> messages) const;

    // The naming step: every attachment in message order, one at a time. An attachment that cannot
    // be extracted is logged and left out of the plan.
    [[nodiscard]] QList<PlannedCopy> planExtraction(const QList<Message> &messages) const;
    // The copying step for one planned copy; thread-safe, so copies may run side by side. Throws
    // FileSystemError.
    static void performCopy(const PlannedCopy &copy);
    // Points each planned attachment whose copy is in place at it; the others stay as they were.
    [[nodiscard]] static QList<Message> applyExtraction(QList<Message> messages,
                                                        const QList<PlannedCopy> &copies);

    [[nodiscard]] const QString &destinationRoot() const { return m_destinationRoot; }

    // The folder name of a conversation, one folder per guid: an ordinary guid as it is; one holding
    // "/" or "_", one that could leave the extraction folder ("", ".", ".."), or a very long one
    // becomes a readable form ("/" as "_") followed by "_" and 16 hexadecimal digits of its hash.
    [[nodiscard]] static QString folderNameForChatGuid(const QString &chatGuid);

private:
    [[nodiscard]] PlannedCopy planCopy(const Attachment &attachment, AttachmentCopyIndex &index) const;
    static void logFailure(const Attachment &attachment, const QString &description);

    BackupManifestService &m_manifest;
    QString m_chatGuid;
    QString m_destinationRoot;
};

} // namespace quorlin
