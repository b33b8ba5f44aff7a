#pragma once

#include "model/attachment.h"
#include "model/editedversion.h"
#include "model/reaction.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorlin {

struct Message {
    enum class Direction { in, out, system };
    enum class ServiceType { iMessage, sms, unknown };

    // The small fields come last, together: a long conversation holds many messages, and
    // scattered flags would pad each one by tens of bytes.
    QUuid id = QUuid::createUuid();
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
    Direction direction = Direction::in;
    ServiceType serviceType = ServiceType::iMessage;
    bool hideDate = false;
    bool hideTime = false;
    bool isNotDelivered = false;
    bool isEdited = false;          // the text was changed after sending; `message` is the last text
    bool isUnsent = false;          // withdrawn by its author: a system line, `message` says so
    bool isRecentlyDeleted = false; // deleted on the phone but still recoverable there

    // The text exporters write: the body, or a bracketed label for a balloon without text.
    [[nodiscard]] QString exportBody() const;

    friend bool operator==(const Message &, const Message &) = default;
};

[[nodiscard]] QString toStoredValue(Message::Direction direction);
[[nodiscard]] std::optional<Message::Direction> directionFromStoredValue(const QString &raw);
[[nodiscard]] QString toStoredValue(Message::ServiceType service);
[[nodiscard]] std::optional<Message::ServiceType> serviceTypeFromStoredValue(const QString &raw);

} // namespace quorlin

// Every member is relocatable (Qt's strings, lists and dates, and optionals of them), so a list of
// messages grows by moving bytes instead of moving each message.
Q_DECLARE_TYPEINFO(quorlin::Message, Q_RELOCATABLE_TYPE);
