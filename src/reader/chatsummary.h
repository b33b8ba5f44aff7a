#pragma once

#include "model/contact.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorlin {

// One row of the conversation list: the chats of one correspondent or group, merged.
struct ChatSummary {
    qint64 id = 0;         // the smallest merged chat row id
    QList<qint64> chatIds; // most recent last message first
    QString guid;
    QString chatIdentifier;
    std::optional<QString> displayName;
    std::optional<QString> roomName;
    std::optional<QString> serviceName; // only when all merged chats agree on one
    qint64 messageCount = 0;
    qint64 attachmentCount = 0;
    std::optional<QDateTime> firstMessageDate;
    std::optional<QDateTime> lastMessageDate;
    std::optional<QString> lastMessagePreview;
    QStringList participants;
    ContactsByHandle contacts; // the named participants
    // Set for the entry of messages that no conversation links to, from one handle: its row id, or
    // 0 for messages without a handle ("Unknown sender"). Such an entry has no chat ids.
    std::optional<qint64> orphanedHandle;

    // The display name when set, else the participants (the contact's name for one, first names
    // for a group), else the chat identifier.
    [[nodiscard]] QString title() const;
    // The id that the command line and an export record name the entry by: the summary id in
    // decimal, or "orphaned-" and the handle's row id.
    [[nodiscard]] QString key() const;

    friend bool operator==(const ChatSummary &, const ChatSummary &) = default;
};

size_t qHash(const ChatSummary &summary, size_t seed = 0);

// A conversation's title: the display name when set, else its participants (the contact's name for
// one, first names for a group), else the chat identifier.
[[nodiscard]] QString conversationTitle(const std::optional<QString> &displayName,
                                        const QStringList &participants, const QString &chatIdentifier,
                                        const ContactsByHandle &contacts);

} // namespace quorlin
