#pragma once

#include "support/textsearch.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// The colours of search highlights in a bubble: every match half-transparent, the current one opaque.
inline constexpr auto highlightColor = "rgba(255,214,10,0.5)";
inline constexpr auto currentHighlightColor = "rgba(255,214,10,1)";

// A message text as Qt rich text for a selectable bubble. Every character of the message is
// HTML-escaped, so markup in a message shows as written. Detected addresses become anchors whose
// target is the detected address, line breaks become <br>, and the given ranges get highlight
// backgrounds (the current range the opaque one). Ranges outside the text are clipped.
[[nodiscard]] QString bubbleRichText(const QString &text, const QList<TextRange> &highlights,
                                     std::optional<TextRange> current);

} // namespace quorlin
