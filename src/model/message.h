#pragma once

#include "model/attachment.h"
#include "model/editedversion.h"
#include "model/poll.h"
#include "model/reaction.h"
#include "model/recordid.h"
#include "model/textformatting.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace quorlin {

struct Message {
    enum class Direction { in, out, system };
    enum class ServiceType { iMessage, sms, unknown, rcs, satellite };

    // The small fields come last, together: a long conversation holds many messages, and
    // scattered flags would pad each one by tens of bytes.
    QUuid id = newRecordId();
    std::optional<QString> date; // short date display text
    std::optional<QString> time; // short time display text
    QString message;
    std::optional<QString> sender;
    std::optional<QString> replyToSender;
    std::optional<QString> replyToText;
    QList<Attachment> attachments;
    QList<Reaction> reactions;
    std::optional<QDateTime> rawDate;
    std::optional<QString> balloonBundleId; // never an empty string
    QList<EditedVersion> editHistory;       // the earlier texts of an edited message, oldest first
    std::optional<QDateTime> deletedDate;   // when a recently deleted message was deleted, if known
    std::optional<QString> sendEffectId;    // the effect it was sent with; never an empty string
    QList<TextRun> formatting;              // styles, text effects and mentions of `message`,
                                            // normalised; empty when the text is plain
    PollRef poll;                           // the question, options and votes of a poll; empty otherwise
    qint64 associatedMessageType = 0;       // a non-zero code of a row kept as a message: unknown, or a
                                            // tapback whose target is not named
    Direction direction = Direction::in;
    ServiceType serviceType = ServiceType::iMessage;
    bool hideDate = false;
    bool hideTime = false;
    bool isNotDelivered = false;
    bool isEdited = false;          // the text was changed after sending; `message` is the last text
    bool isUnsent = false;          // withdrawn by its author: a system line, `message` says so
    bool isRecentlyDeleted = false; // deleted on the phone but still recoverable there
    bool isScheduled = false;       // scheduled with Send Later and not sent yet; dated when it will be
    bool wasSentLater = false;      // scheduled with Send Later, and sent

    // The text exporters write: the body, or a bracketed label for a balloon without text; a poll's
    // title; each Genmoji as "[Genmoji: <description>]" in its place.
    [[nodiscard]] QString exportBody() const;
    // The note under the bubble of a message sent with an effect, for example "Sent with Slam";
    // empty for one sent without.
    [[nodiscard]] QString effectLabel() const;
    // The effect notes: the send effect's label, then one per animated text effect in the text
    // ("Sent with Shake"); empty for a message without effects.
    [[nodiscard]] QStringList effectNotes() const;
    // "Scheduled for <date> <time>" for a message waiting to be sent, "Sent later" for one that was
    // scheduled and sent; empty for the others.
    [[nodiscard]] QString scheduleNote() const;
    // What sort of message this is, for scripts: "text", "attachment", "tapback", "poll", "app" (a
    // message-app balloon), "system" or "unknown".
    [[nodiscard]] QString kind() const;
    // For an "unknown" kind, the identifier the database gave it (the balloon's bundle identifier,
    // or "associated_message_type <code>"), so users can report it; empty otherwise.
    [[nodiscard]] QString unknownKindIdentifier() const;
    // The notes the text and CSV exports add after the text, in order: the effects, then the
    // schedule (the transport is a column of its own there).
    [[nodiscard]] QStringList textNotes() const;
    // The notes under the bubble, in order: the effects, "via satellite", the schedule.
    [[nodiscard]] QStringList bubbleNotes() const;
    // Whether any attachment is a Genmoji, placed within the text.
    [[nodiscard]] bool hasGenmoji() const
    {
        return std::any_of(attachments.cbegin(), attachments.cend(), isGenmoji);
    }
    // Whether it was sent with Invisible Ink, which hides it until it is touched.
    [[nodiscard]] bool isInvisibleInk() const;

    // The files a message shows, in the order they are copied and named: its attachments, then the
    // pictures of the sticker tapbacks laid on it. `file` takes an index below fileCount().
    [[nodiscard]] qsizetype fileCount() const;
    [[nodiscard]] const Attachment &file(qsizetype index) const;
    [[nodiscard]] Attachment &file(qsizetype index);

    friend bool operator==(const Message &, const Message &) = default;
};

[[nodiscard]] QString toStoredValue(Message::Direction direction);
[[nodiscard]] std::optional<Message::Direction> directionFromStoredValue(const QString &raw);
[[nodiscard]] QString toStoredValue(Message::ServiceType service);
[[nodiscard]] std::optional<Message::ServiceType> serviceTypeFromStoredValue(const QString &raw);
// The transport named by the message database's `service` column: "iMessage", "RCS" and
// "iMessageLite" (iMessage by satellite) in any letter case; SMS for every other value and none.
[[nodiscard]] Message::ServiceType serviceTypeOfDatabaseValue(QByteArrayView service);
// A piece of a message's text: text, or a Genmoji at that place (`genmoji` set, `text` empty).
struct TextPiece {
    QString text;
    const Attachment *genmoji = nullptr; // points into the attachments the text was split with
};
// The text cut at its Genmoji: each object replacement character stands for the attachment of its
// rank (the n-th character for the n-th attachment), and where that one is a Genmoji, the Genmoji
// takes its place. A Genmoji without a character of its own follows the text, after a space.
[[nodiscard]] QList<TextPiece> splitAtGenmoji(const QString &text, const QList<Attachment> &attachments);
// The text with each Genmoji's label ("[Genmoji: <description>]") in place of the object
// replacement character that stands for it, as splitAtGenmoji places them.
[[nodiscard]] QString withGenmojiLabels(const QString &text, const QList<Attachment> &attachments);
// The note under the bubble of a message sent by satellite; empty for the other transports.
[[nodiscard]] QString serviceNote(Message::ServiceType service);

} // namespace quorlin

// Every member is relocatable (Qt's strings, lists, dates and shared pointers, and optionals of
// them), so a list of messages grows by moving bytes instead of moving each message.
Q_DECLARE_TYPEINFO(quorlin::Message, Q_RELOCATABLE_TYPE);
