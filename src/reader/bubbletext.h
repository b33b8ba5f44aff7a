#pragma once

#include <QString>

namespace quorlin {

// The rich text a message bubble shows: the message's own text, HTML-escaped so that whatever a
// sender typed ("<b>", "<img …>", "&amp;") shows as typed, with line breaks kept, each web or mail
// address (http, https, mailto; nothing else) as a link, and every case-insensitive occurrence of
// `highlight` (the in-conversation search) on the given background colour. Built here, never in a
// view, so that no message text is ever read as markup.
[[nodiscard]] QString bubbleRichText(const QString &text, const QString &highlight = QString(),
                                     const QString &highlightColor = QStringLiteral("#FFD60A"));

} // namespace quorlin
