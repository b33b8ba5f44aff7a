#include "snapshot/snapshotsession.h"

#include "backup/attachmentservice.h"
#include "backup/backupcatalogue.h"
#include "backup/backupmanifestservice.h"
#include "reader/assemblechat.h"
#include "reader/smsreaderservice.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace quorlin {

SnapshotSession::SnapshotSession(BackupInfo backup, std::shared_ptr<BackupManifestService> manifest)
    : m_backup(std::move(backup)), m_manifest(std::move(manifest))
{
}

SnapshotSession::~SnapshotSession() = default;

std::shared_ptr<SnapshotSession> SnapshotSession::open(const BackupInfo &backup,
                                                       const std::optional<QString> &password)
{
    auto manifest = std::make_shared<BackupManifestService>(backup.location);
    manifest->openManifest(password);
    return std::shared_ptr<SnapshotSession>(new SnapshotSession(backup, std::move(manifest)));
}

std::shared_ptr<SnapshotSession> SnapshotSession::openFolder(const QString &folder,
                                                             const std::optional<QString> &password)
{
    BackupInfo backup;
    backup.location = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The device name the export header shows, read as the backup catalogue reads it.
    if (!readBackupInfoPlist(backup.location, backup))
        backup.deviceName = QString::fromLatin1(BackupInfo::fallbackDeviceName);
    return open(backup, password);
}

std::shared_ptr<const ContactNaming> SnapshotSession::naming(const SMSReaderService &reader)
{
    const QMutexLocker lock(&m_namingMutex);
    if (!m_naming)
        m_naming = std::make_shared<const ContactNaming>(ContactNaming::load(*m_manifest, reader));
    return m_naming;
}

QList<ChatSummary> SnapshotSession::chatSummaries(ContactNames names)
{
    const SMSReaderService reader(m_manifest->smsDatabasePath());
    QList<ChatSummary> summaries = reader.fetchChatSummaries();
    if (names == ContactNames::on)
        naming(reader)->name(summaries);
    return summaries;
}

std::optional<ChatSummary> SnapshotSession::findConversation(qint64 chatId)
{
    const SMSReaderService reader(m_manifest->smsDatabasePath());
    for (const ChatSummary &summary : reader.fetchChatSummaries()) {
        if (summary.id == chatId)
            return summary;
    }
    return std::nullopt;
}

Chat SnapshotSession::readConversation(const ChatSummary &summary, ContactNames names)
{
    QList<Message> messages;
    std::shared_ptr<const ContactNaming> naming;
    {
        const SMSReaderService reader(m_manifest->smsDatabasePath());
        messages = reader.fetchMessages(summary.chatIds, SMSReaderService::LoadOptions{});
        if (names == ContactNames::on)
            naming = this->naming(reader);
    }
    Chat chat = makeChat(summary, m_backup, std::move(messages));
    if (naming)
        naming->name(chat);
    return chat;
}

Chat SnapshotSession::assembleConversation(const ChatSummary &summary, ContactNames names)
{
    Chat chat = readConversation(summary, names);
    const bool hasAttachments = std::any_of(chat.items.cbegin(), chat.items.cend(),
                                            [](const Message &m) { return !m.attachments.isEmpty(); });
    if (hasAttachments) {
        const AttachmentService extractor(*m_manifest, summary.guid);
        chat.items = extractor.extractAttachments(std::move(chat.items));
    }
    return chat;
}

} // namespace quorlin
