#pragma once

#include "model/backupinfo.h"
#include "model/chat.h"
#include "reader/chatsummary.h"
#include "reader/contactnaming.h"
#include "reader/smsreaderservice.h"
#include "snapshot/messageindex.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

class BackupKeyStore;
class BackupManifestService;

// A message found by the search over every conversation of a snapshot.
struct MessageHit {
    qint64 chatId = 0; // the conversation's id, as the conversation list has it
    QString chatTitle;
    QString sender; // "Me", the sender's name from the address book, or the sender's address
    IndexedMessage message;
};

// An opened snapshot: its manifest (with an encrypted snapshot's keys, held for as long as the
// session lives), the private copy of its Messages database, and its address book, read once.
// Both programs read conversations through a session; neither opens a manifest itself. Blocking
// throughout: use it off the main thread. One session may serve two threads at once.
class SnapshotSession {
public:
    // Opens the snapshot's manifest; an encrypted snapshot needs its password unless `keys` holds
    // its keys from an earlier unlock (keys unlocked with the password are kept there too; `keys`
    // must outlive the session). Throws BackupManifestError, DatabaseError or FileSystemError.
    [[nodiscard]] static std::shared_ptr<SnapshotSession>
    open(const BackupInfo &backup, const std::optional<QString> &password = std::nullopt,
         BackupKeyStore *keys = nullptr);
    // The same for a snapshot folder named by the user: its device name is read from its Info.plist.
    [[nodiscard]] static std::shared_ptr<SnapshotSession>
    openFolder(const QString &folder, const std::optional<QString> &password = std::nullopt);

    ~SnapshotSession();
    SnapshotSession(const SnapshotSession &) = delete;
    SnapshotSession &operator=(const SnapshotSession &) = delete;

    [[nodiscard]] const BackupInfo &backup() const { return m_backup; }
    // The open manifest, which the copying of attachments shares.
    [[nodiscard]] const std::shared_ptr<BackupManifestService> &manifest() const { return m_manifest; }

    // Every conversation of the snapshot, named from its address book when `names` is on.
    [[nodiscard]] QList<ChatSummary> chatSummaries(ContactNames names);
    // Cheap marks of every conversation, to tell which changed since an earlier export (see
    // SMSReaderService::fetchConversationChanges).
    [[nodiscard]] SMSReaderService::ConversationChanges conversationChanges(qint64 editedSince);
    // ContactNaming::namesDigest of the snapshot's address book (read once per session).
    [[nodiscard]] QString contactNamesDigest();
    // The conversation with this summary id, if the snapshot has one.
    [[nodiscard]] std::optional<ChatSummary> findConversation(qint64 chatId);
    // One conversation's messages over all its merged chats, without date limits; its attachments
    // still wait to be copied out (no file path yet).
    [[nodiscard]] Chat readConversation(const ChatSummary &summary, ContactNames names);
    // The same with every attachment copied out of the snapshot.
    [[nodiscard]] Chat assembleConversation(const ChatSummary &summary, ContactNames names);

    // The search over every conversation, whose index is made on first use; see MessageIndex.
    [[nodiscard]] MessageIndex &messageIndex() { return *m_index; }
    // A page of messages holding `query`, newest first, after building the index when it is missing
    // or out of date (with `progress`). An empty page when `cancel` turned true during the build.
    // Throws what MessageIndex::ensureBuilt and MessageIndex::search throw.
    struct MessageSearchPage {
        QList<MessageHit> hits;
        std::optional<MessageSearchCursor> next;
    };
    [[nodiscard]] MessageSearchPage searchMessages(const QString &query, int limit,
                                                   const std::optional<MessageSearchCursor> &after,
                                                   ContactNames names,
                                                   const MessageIndex::Progress &progress = {},
                                                   const std::atomic<bool> *cancel = nullptr);

    // True while the snapshot's Manifest.db is the one the session opened (same size and
    // modification time). A session that is no longer current must not be used again.
    [[nodiscard]] bool isCurrent() const;
    // How many times the session has read the snapshot's address book: once at most.
    [[nodiscard]] int addressBookReads() const;

private:
    SnapshotSession(BackupInfo backup, std::shared_ptr<BackupManifestService> manifest);

    // A conversation's messages as read earlier, before their attachments were copied out.
    struct ReadEntry {
        QList<qint64> chatIds;
        QList<Message> messages;
    };
    [[nodiscard]] QList<Message> messagesOf(const QList<qint64> &chatIds);
    // Going back to a conversation just left is common; a longer history would only hold memory.
    static constexpr int rememberedConversations = 2;

    // The address book matched against the Messages handles, made on first use.
    // Reads the handles through `openReader` when the caller has one open, else through its own,
    // which is opened only when the address book must be read.
    [[nodiscard]] std::shared_ptr<const ContactNaming> naming(const SMSReaderService *openReader = nullptr);

    BackupInfo m_backup;
    std::shared_ptr<BackupManifestService> m_manifest;
    qint64 m_manifestSize = -1;
    qint64 m_manifestModified = 0;
    std::unique_ptr<MessageIndex> m_index;
    // The conversations of the search's results by chat row id, for the names setting and the
    // index build they were read for.
    QMutex m_searchMutex;
    std::optional<std::pair<ContactNames, int>> m_searchChatsFor;
    QHash<qint64, ChatSummary> m_searchChats;
    mutable QMutex m_namingMutex;
    std::shared_ptr<const ContactNaming> m_naming;
    int m_addressBookReads = 0;
    QMutex m_readMutex;
    QList<ReadEntry> m_read; // most recent first
};

} // namespace quorlin
