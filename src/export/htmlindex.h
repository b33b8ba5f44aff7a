#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// One conversation on the index page of an HTML "export all".
struct HtmlIndexEntry {
    QString title;
    QString folder; // the conversation's folder, relative to the page
    std::optional<QDateTime> firstDate;
    std::optional<QDateTime> lastDate;
    qint64 messages = 0;
    // Shown in place of the date range when set, for entries that are not a conversation of
    // their own.
    QString note;
};

// The index page: every entry with its title as a link to its chat.html, its date range and its
// message count, newest first (entries without a date last), in the style of the chat page.
[[nodiscard]] QString renderHTMLIndex(QList<HtmlIndexEntry> entries, const QString &deviceName);

} // namespace quorlin
