#pragma once

#include <QString>

namespace quorlin::bench {

// A generated snapshot holding one long conversation.
struct GeneratedConversation {
    QString snapshotFolder;
    qint64 chatId = 0;
    QString chatGuid;
    int messageCount = 0;    // message rows, tapback rows included
    int attachmentCount = 0; // each with its file in the hashed store
    qint64 otherChatId = 0;  // with `withAddressBook`: a short second conversation
};

// Writes a snapshot folder whose sms.db has one chat with `messages` message rows (plain and
// archived bodies, both directions, both services, a tapback now and then, link previews) and
// `attachments` attachments spread evenly over them, every one stored in the backup. With
// `withAddressBook`, the snapshot also holds the 5,000-person address book of
// generateAddressBook() and a second, short conversation with one of its people.
GeneratedConversation generateConversation(const QString &snapshotFolder, int messages = 100'000,
                                           int attachments = 10'000, bool withAddressBook = false);

} // namespace quorlin::bench
