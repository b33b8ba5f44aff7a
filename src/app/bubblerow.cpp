#include "app/bubblerow.h"

#include "app/emojibody.h"
#include "export/exportheader.h"
#include "model/chatstyle.h"
#include "reader/linkdetector.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace quorlin {

namespace {

struct BalloonPlaceholder {
    const char *fragment;
    const char *icon;
    const char *label;
};

constexpr BalloonPlaceholder balloonPlaceholders[] = {
    {"DigitalTouch", "hand.draw", "Digital Touch"},
    {"Handwriting", "pencil.tip", "Handwritten message"},
    {"Sticker", "face.smiling", "Sticker"},
    {"Audio", "waveform", "Audio message"},
};

// Static texts are shared by every row instead of being allocated per row.
QString sharedText(const char *text)
{
    thread_local QHash<const char *, QString> texts;
    auto found = texts.find(text);
    if (found == texts.end())
        found = texts.insert(text, QString::fromLatin1(text));
    return *found;
}

QRgb textColorFor(const Message &message, const ChatStyle &style, Appearance appearance)
{
    const bool outgoing = message.direction == Message::Direction::out;
    // The neutral incoming grey turns dark in the dark scheme, and its text turns light with it.
    const QRgb neutralIncomingText = appearance == Appearance::dark ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    switch (style.type) {
    case ChatStyle::Type::imessage:
        return outgoing ? qRgb(255, 255, 255) : neutralIncomingText;
    case ChatStyle::Type::whatsapp:
        return outgoing ? qRgb(0, 0, 0) : neutralIncomingText;
    case ChatStyle::Type::custom: {
        const auto &custom = outgoing ? style.customOutgoingTextColor : style.customIncomingTextColor;
        if (custom)
            return custom->toColor().rgb();
        if (outgoing)
            return qRgb(255, 255, 255);
        return style.incomingIsNeutral() ? neutralIncomingText : qRgb(0, 0, 0);
    }
    }
    return qRgb(0, 0, 0);
}

BodyForm bodyFormFor(const Message &message, int &emojiCount)
{
    emojiCount = 0;
    if (message.poll)
        return BodyForm::Poll;
    const bool hasReply = message.replyToText.has_value();
    if (message.message.isEmpty() && !hasReply && !message.attachments.isEmpty() &&
        std::all_of(message.attachments.cbegin(), message.attachments.cend(),
                    [](const Attachment &a) { return a.kind == Attachment::Kind::sticker; }))
        return BodyForm::StickerOnly;
    if (message.attachments.isEmpty() && !hasReply) {
        emojiCount = emojiOnlyCharacterCount(message.message);
        if (emojiCount > 0)
            return BodyForm::EmojiOnly;
    }
    return BodyForm::Bubble;
}

} // namespace

bool isAttachmentFileAvailable(const QString &filePath)
{
    if (filePath.isEmpty())
        return false;
    const QFileInfo info(filePath);
    return info.exists() && info.isFile();
}

QList<AttachmentCell> attachmentCells(const Message &message, bool hasLinkInText)
{
    QList<AttachmentCell> cells;
    cells.reserve(message.attachments.size());
    for (const Attachment &attachment : message.attachments) {
        AttachmentCell cell;
        if (isGenmoji(attachment)) {
            cell.available = isAttachmentFileAvailable(attachment.filePath);
            cell.display = AttachmentDisplay::Genmoji;
            cell.tileIcon = sharedText("face.smiling");
            cells.append(cell);
            continue;
        }
        switch (attachment.kind) {
        case Attachment::Kind::image:
        case Attachment::Kind::sticker:
            cell.available = isAttachmentFileAvailable(attachment.filePath);
            cell.display = cell.available ? AttachmentDisplay::Picture : AttachmentDisplay::Tile;
            cell.tileIcon = sharedText("photo");
            break;
        case Attachment::Kind::video:
            cell.available = isAttachmentFileAvailable(attachment.filePath);
            cell.display = cell.available ? AttachmentDisplay::Video : AttachmentDisplay::Tile;
            cell.tileIcon = sharedText("play.rectangle.fill");
            break;
        case Attachment::Kind::audio:
            cell.available = isAttachmentFileAvailable(attachment.filePath);
            cell.tileIcon = sharedText("waveform");
            break;
        case Attachment::Kind::other:
            cell.available = isAttachmentFileAvailable(attachment.filePath);
            cell.tileIcon = sharedText("doc");
            break;
        case Attachment::Kind::link:
            // The text already shows the address as a link; a card would repeat it.
            cell.display = hasLinkInText ? AttachmentDisplay::Hidden : AttachmentDisplay::LinkCard;
            cell.tileIcon = sharedText("link");
            break;
        }
        cells.append(cell);
    }
    return cells;
}

BubbleRow makeBubbleRow(const Message &message, const ChatStyle &style)
{
    BubbleRow row;
    row.side = message.direction;
    int emojiCount = 0;
    row.form = bodyFormFor(message, emojiCount);
    row.emojiPointSize = quint8(emojiOnlyPointSize(emojiCount));

    const bool hasLinkAttachment =
        std::any_of(message.attachments.cbegin(), message.attachments.cend(),
                    [](const Attachment &a) { return a.kind == Attachment::Kind::link; });
    // Link detection is only needed to decide about a link card.
    row.hasLinkInText =
        hasLinkAttachment && !message.message.isEmpty() && !detectLinks(message.message).isEmpty();
    row.attachments = attachmentCells(message, row.hasLinkInText);

    const bool outgoing = message.direction == Message::Direction::out;
    const auto bubbleColor = [&](Appearance appearance) {
        return (outgoing ? style.outgoingBubbleColor(message.serviceType)
                         : style.incomingBubbleColor(appearance))
            .rgb();
    };
    row.bubbleColor = bubbleColor(Appearance::light);
    row.textColor = textColorFor(message, style, Appearance::light);
    row.darkBubbleColor = bubbleColor(Appearance::dark);
    row.darkTextColor = textColorFor(message, style, Appearance::dark);

    const QString date = message.date.value_or(QString());
    const QString time = message.time.value_or(QString());
    if (!date.isEmpty() && !time.isEmpty())
        row.dateLine = date + QLatin1Char(' ') + time;
    else
        row.dateLine = date.isEmpty() ? time : date;

    for (const Reaction &reaction : message.reactions)
        row.reactions.append(reaction.symbol());

    if (message.message.isEmpty() && message.balloonBundleId) {
        row.balloonIcon = sharedText("app.badge");
        row.balloonLabel = sharedText("Message attachment");
        for (const BalloonPlaceholder &placeholder : balloonPlaceholders) {
            if (message.balloonBundleId->contains(QLatin1String(placeholder.fragment))) {
                row.balloonIcon = sharedText(placeholder.icon);
                row.balloonLabel = sharedText(placeholder.label);
                break;
            }
        }
    }
    return row;
}

bubble::Side bubble::sideOf(Message::Direction direction)
{
    switch (direction) {
    case Message::Direction::out:
        return Side::Outgoing;
    case Message::Direction::system:
        return Side::System;
    case Message::Direction::in:
        break;
    }
    return Side::Incoming;
}

} // namespace quorlin
