#pragma once

#include "model/message.h"

#include <QList>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

struct ChatStyle;

// The kinds a bubble's roles carry, as enums the window compares with by name (Bubble.Outgoing);
// QML reads enum values only when they begin with a capital.
namespace bubble {
Q_NAMESPACE
QML_NAMED_ELEMENT(Bubble)

// Which side of the conversation a row sits on.
enum class Side : quint8 { Incoming, Outgoing, System };
Q_ENUM_NS(Side)

// How a bubble's body is drawn.
enum class Form : quint8 { Bubble, StickerOnly, EmojiOnly, Poll };
Q_ENUM_NS(Form)

// How one attachment is shown under its message; a Genmoji is shown at text size within the text.
enum class Display : quint8 { Picture, Video, Tile, LinkCard, Hidden, Genmoji };
Q_ENUM_NS(Display)

[[nodiscard]] Side sideOf(Message::Direction direction);

} // namespace bubble

using BodyForm = bubble::Form;
using AttachmentDisplay = bubble::Display;

// What a message's attachment shows, computed once per row.
struct AttachmentCell {
    AttachmentDisplay display = AttachmentDisplay::Tile;
    bool available = false;
    QString tileIcon; // the symbol name of the tile shown when the file is missing, or of a file tile
};

// Everything about a message's bubble that does not depend on the display settings or the search,
// computed once when a conversation is shown. The settings only choose between these values.
struct BubbleRow {
    Message::Direction side = Message::Direction::in;
    BodyForm form = BodyForm::Bubble;
    quint8 emojiPointSize = 0;
    bool hasLinkInText = false;
    QRgb bubbleColor = 0;
    QRgb textColor = 0;
    QRgb darkBubbleColor = 0; // the same bubble in the window's dark scheme
    QRgb darkTextColor = 0;
    QString dateLine;      // date and time joined, or whichever is present
    QStringList reactions; // the reaction emoji, in order
    QString balloonIcon;
    QString balloonLabel;
    QList<AttachmentCell> attachments;
};

// The fixed values of one message for the given style.
[[nodiscard]] BubbleRow makeBubbleRow(const Message &message, const ChatStyle &style);

// A file is available when its path is set and names a file.
[[nodiscard]] bool isAttachmentFileAvailable(const QString &filePath);

// The attachment cells of a message whose attachment files may have changed.
[[nodiscard]] QList<AttachmentCell> attachmentCells(const Message &message, bool hasLinkInText);

} // namespace quorlin
