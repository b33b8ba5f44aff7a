/*
 * Serves every read of one opened snapshot: the conversation list, single conversations, changes
 * since an export and the message search. Each read opens its own SMSReaderService on the
 * manifest's database copy. Three mutex-guarded caches are shared across threads: the address-book
 * naming, the two latest conversations read, and a map from chat row id to summary for search
 * results. isCurrent() compares Manifest.db against the size and time the constructor recorded.
 */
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

namespace {

QString manifestDatabasePath(const QString &location)
{
    return QDir::cleanPath(location + QStringLiteral("/Manifest.db"));
}

} // namespace

SnapshotSession::SnapshotSession(BackupInfo backup, std::shared_ptr<BackupManifestService> manifest)
    : m_backup(std::move(backup)), m_manifest(std::move(manifest)),
      m_index(std::make_unique<MessageIndex>(m_manifest))
{
    const QFileInfo manifestFile(manifestDatabasePath(m_backup.location));
    m_manifestSize = manifestFile.size();
    m_manifestModified = manifestFile.lastModified().toMSecsSinceEpoch();
}

SnapshotSession::~SnapshotSession() = default;

std::shared_ptr<SnapshotSession>
SnapshotSession::open(const BackupInfo &backup, const std::optional<QString> &password, BackupKeyStore *keys)
{
    // Opening the manifest first means a wrong password throws before any session exists.
    auto manifest = std::make_shared<BackupManifestService>(backup.location, keys);
    manifest->openManifest(password);
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    return std::shared_ptr<SnapshotSession>(new SnapshotSession(backup, std::move(manifest)));
}

std::shared_ptr<SnapshotSession> SnapshotSession::openFolder(const QString &folder,
                                                             const std::optional<QString> &password)
{
    BackupInfo backup;
    // Absolute and cleaned, so the Manifest.db path built from it does not depend on how the
    // folder was typed.
    backup.location = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The device name the export header shows, read as the backup catalogue reads it.
    if (!readBackupInfoPlist(backup.location, backup))
        backup.deviceName = QString::fromLatin1(BackupInfo::fallbackDeviceName);
    return open(backup, password);
}

std::shared_ptr<const ContactNaming> SnapshotSession::naming(const SMSReaderService *openReader)
{
    const QMutexLocker lock(&m_namingMutex);
    // The lock is held through the first load, so threads asking at once read the address book
    // only once. A caller's open reader, as chatSummaries passes, saves opening another.
    if (!m_naming) {
        std::optional<SMSReaderService> ownReader;
        if (!openReader)
            openReader = &ownReader.emplace(m_manifest->smsDatabasePath());
        m_naming = std::make_shared<const ContactNaming>(ContactNaming::load(*m_manifest, *openReader));
        ++m_addressBookReads;
    }
    return m_naming;
}

bool SnapshotSession::isCurrent() const
{
    // The private database copy needs no check: every read makes it again when Clear Cache took it.
    const QFileInfo manifestFile(manifestDatabasePath(m_backup.location));
    // A missing Manifest.db fails isFile(); otherwise both the size and the millisecond
    // modification time must equal what the constructor took.
    return manifestFile.isFile() && manifestFile.size() == m_manifestSize &&
           manifestFile.lastModified().toMSecsSinceEpoch() == m_manifestModified;
}

SnapshotSession::MessageSearchPage
SnapshotSession::searchMessages(const QString &query, int limit,
                                const std::optional<MessageSearchCursor> &after, ContactNames names,
                                const MessageIndex::Progress &progress, const std::atomic<bool> *cancel)
{
    MessageSearchPage page;
    m_index->ensureBuilt(progress, cancel);
    // Checked before searching because a cancelled build keeps nothing, so the index is not ready;
    // the page comes back empty with no next cursor.
    if (cancel && cancel->load())
        return page;
    MessageIndex::Page found = m_index->search(query, limit, after);
    page.next = found.next;
    if (found.messages.isEmpty())
        return page;
    const QMutexLocker lock(&m_searchMutex);
    // The map is reused while the names setting and the index build count both stay the same;
    // switching names or rebuilding the index reads chatSummaries again.
    const std::pair<ContactNames, int> wanted{names, m_index->builds()};
    if (m_searchChatsFor != wanted) {
        m_searchChats.clear();
        for (const ChatSummary &summary : chatSummaries(names)) {
            // A merged conversation lists several chat row ids, each mapped to the same summary,
            // so a hit in chat 40 of a summary with chatIds {12, 40} is reported under that
            // summary's id.
            for (const qint64 chatRowId : summary.chatIds)
                m_searchChats.insert(chatRowId, summary);
            // The index names a message outside any conversation by its entry's id.
            if (summary.orphanedHandle)
                m_searchChats.insert(summary.id, summary);
        }
        m_searchChatsFor = wanted;
    }
    for (IndexedMessage &message : found.messages) {
        MessageHit hit;
        const auto summary = m_searchChats.constFind(message.chatRowId);
        if (summary != m_searchChats.constEnd()) {
            hit.chatId = summary->id;
            hit.chatTitle = summary->title();
        } else {
            hit.chatId = message.chatRowId;
        }
        // Sender names come from the matching conversation's contacts; without a summary the raw
        // handle is shown.
        if (message.isFromMe)
            hit.sender = QStringLiteral("Me");
        else if (message.handle && !message.handle->isEmpty())
            hit.sender = summary != m_searchChats.constEnd()
                             ? nameForHandle(summary->contacts, *message.handle)
                             : *message.handle;
        else
            hit.sender = QStringLiteral("Unknown");
        hit.message = std::move(message);
        page.hits.append(std::move(hit));
    }
    return page;
}

int SnapshotSession::addressBookReads() const
{
    const QMutexLocker lock(&m_namingMutex);
    return m_addressBookReads;
}

QList<ChatSummary> SnapshotSession::chatSummaries(ContactNames names)
{
    const SMSReaderService reader(m_manifest->smsDatabasePath());
    QList<ChatSummary> summaries = reader.fetchChatSummaries();
    // The reader just opened is passed on, so a first naming reads handles through it rather than
    // opening another.
    if (names == ContactNames::on)
        naming(&reader)->name(summaries);
    return summaries;
}

SMSReaderService::ConversationChanges SnapshotSession::conversationChanges(qint64 editedSince)
{
    const SMSReaderService reader(m_manifest->smsDatabasePath());
    return reader.fetchConversationChanges(editedSince);
}

QString SnapshotSession::contactNamesDigest()
{
    return naming()->namesDigest();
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

QList<Message> SnapshotSession::messagesOf(const QList<qint64> &chatIds)
{
    {
        const QMutexLocker lock(&m_readMutex);
        for (qsizetype i = 0; i < m_read.size(); ++i) {
            // The lists must match exactly, order included; a hit moves to the front so it is the
            // last to be dropped.
            if (m_read[i].chatIds == chatIds) {
                m_read.move(i, 0);
                return m_read.first().messages;
            }
        }
    }
    // Read without the lock so a slow read does not hold up other threads' cache lookups.
    const SMSReaderService reader(m_manifest->smsDatabasePath());
    QList<Message> messages = reader.fetchMessages(chatIds, SMSReaderService::LoadOptions{});
    const QMutexLocker lock(&m_readMutex);
    // Another thread may have read the same conversation meanwhile.
    m_read.removeIf([&chatIds](const ReadEntry &entry) { return entry.chatIds == chatIds; });
    m_read.prepend(ReadEntry{chatIds, messages});
    // Keeps the newest two: with [A, B] cached, reading C gives [C, A, B], then B is dropped.
    while (m_read.size() > rememberedConversations)
        m_read.removeLast();
    return messages;
}

Chat SnapshotSession::readConversation(const ChatSummary &summary, ContactNames names)
{
    QList<Message> messages;
    // Orphaned messages are read directly each time; only chat-based conversations go through the
    // cache.
    if (summary.orphanedHandle) {
        const SMSReaderService reader(m_manifest->smsDatabasePath());
        messages = reader.fetchOrphanedMessages(*summary.orphanedHandle);
    } else {
        messages = messagesOf(summary.chatIds);
    }
    Chat chat = makeChat(summary, m_backup, std::move(messages));
    // A conversation opened after the list finds the address book already read, and opens nothing.
    if (names == ContactNames::on)
        naming()->name(chat);
    return chat;
}

Chat SnapshotSession::assembleConversation(const ChatSummary &summary, ContactNames names)
{
    Chat chat = readConversation(summary, names);
    const bool hasAttachments = std::any_of(chat.items.cbegin(), chat.items.cend(),
                                            [](const Message &m) { return !m.attachments.isEmpty(); });
    // AttachmentService is made only when some message carries an attachment; extractAttachments
    // takes the items and returns the updated list.
    if (hasAttachments) {
        const AttachmentService extractor(*m_manifest, summary.guid);
        chat.items = extractor.extractAttachments(std::move(chat.items));
    }
    return chat;
}

} // namespace quorlin
