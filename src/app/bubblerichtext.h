#pragma once

#include "model/textformatting.h"
#include "support/textsearch.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// The colours of search highlights in a bubble: every match pale yellow, the current one the
// system yellow. Both are opaque and carry dark text of their own, so a highlight reads the same
// in a white, grey, blue or green bubble.
inline constexpr auto highlightColor = "#FFEB99";
inline constexpr auto currentHighlightColor = "#FFD60A";
inline constexpr auto highlightTextColor = "#1C1C1E";

// A message text as Qt rich text for a selectable bubble. Every character of the message is
// HTML-escaped, so markup in a message shows as written. Detected addresses become anchors whose
// target is the detected address, line breaks become <br>, and the given ranges get highlight
// backgrounds (the current range the opaque one). Ranges outside the text are clipped.
[[nodiscard]] QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                                     std::optional<TextRange> current);

// How a message's own formatting is drawn: its normalised runs, and the colour of mentions (a
// "#RRGGBB" name; empty to keep the bubble's text colour). Mentions are bold as well, so they stand
// out in a bubble whose colour is the accent itself.
struct BubbleFormatting {
    // A picture drawn in place of the character at `position` (the attachment character that
    // stands for it), at the height of the text; without a source, `fallback` is written instead.
    struct InlinePicture {
        qsizetype position = 0;
        QString source;      // an image address, already safe to place in an attribute when escaped
        QString description; // its alternative text
        QString fallback;
    };

    QList<TextRun> runs;
    QString mentionColor;
    QList<InlinePicture> pictures; // in text order
};

// The side, in pixels, of a picture drawn within a bubble's text: the line height of its 13-pixel
// font.
inline constexpr int inlinePictureSide = 17;

// The same, with the runs' bold, italic, underline and strikethrough as <b>, <i>, <u> and <s>,
// mentions in their colour, and the pictures as <img> in their places. Every piece opens and closes
// its own tags, so links and highlights nest inside them whatever the ranges.
[[nodiscard]] QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                                     std::optional<TextRange> current, const BubbleFormatting &formatting);

} // namespace quorlin
