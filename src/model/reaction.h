#pragma once

#include "model/attachment.h"
#include "model/recordid.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorlin {

struct Reaction {
    // The message database's codes for adding a tapback; the code 1000 higher removes one.
    enum class Type {
        love = 2000,
        like = 2001,
        dislike = 2002,
        laugh = 2003,
        emphasize = 2004,
        question = 2005,
        emoji = 2006,  // any emoji, kept in `emoji` (iOS 18 and later)
        sticker = 2007 // a sticker laid on the message (iOS 18 and later)
    };

    QUuid id = newRecordId();
    QString sender; // "Me", a handle, or "Unknown"
    Type type = Type::love;
    QDateTime date;
    QString emoji; // the emoji of an emoji tapback; empty for the others
    // The picture of a sticker tapback: the tapback row's own attachment, when it has one.
    std::optional<Attachment> sticker;

    // How the tapback is written and shown: the classic six and an emoji tapback as their emoji,
    // a sticker as "a sticker", an emoji tapback whose emoji is missing as "an emoji".
    [[nodiscard]] QString symbol() const;

    friend bool operator==(const Reaction &, const Reaction &) = default;
};

[[nodiscard]] int toStoredValue(Reaction::Type type);
[[nodiscard]] std::optional<Reaction::Type> reactionTypeFromStoredValue(qint64 raw);
// The case name, for example "emphasize".
[[nodiscard]] QString caseName(Reaction::Type type);

} // namespace quorlin
