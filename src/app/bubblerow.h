#pragma once

#include "model/message.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace quorlin {

struct ChatStyle;

// How a bubble's body is drawn.
enum class BodyForm : quint8 { bubble, stickerOnly, emojiOnly };

// How one attachment is shown under its message.
enum class AttachmentDisplay : quint8 { picture, video, tile, linkCard, hidden };

// What a message's attachment shows, computed once per row.
struct AttachmentCell {
    AttachmentDisplay display = AttachmentDisplay::tile;
    bool available = false;
    QString tileIcon; // the symbol name of the tile shown when the file is missing, or of a file tile
};

// Everything about a message's bubble that does not depend on the display settings or the search,
// computed once when a conversation is shown. The settings only choose between these values.
struct BubbleRow {
    Message::Direction side = Message::Direction::in;
    BodyForm form = BodyForm::bubble;
    quint8 emojiPointSize = 0;
    bool hasLinkInText = false;
    QRgb bubbleColor = 0;
    QRgb textColor = 0;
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

[[nodiscard]] QString toStoredValue(BodyForm form);
[[nodiscard]] QString toStoredValue(AttachmentDisplay display);

} // namespace quorlin
