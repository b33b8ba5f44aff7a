#pragma once

#include <QString>

namespace quorlin::chatliststatements {

// The fixed SQL of the conversation list, for the reader and for measuring it against SQLite alone.
[[nodiscard]] const QString &summary();
[[nodiscard]] const QString &attachmentCounts();
// One of the two above reading the chats' messages from `links` (DatabaseColumns::messageLinks), so
// that recently deleted messages count too.
[[nodiscard]] QString withMessageLinks(const QString &statement, const QString &links);
// A list of "?" marks joined with "," and then participantsEnd / previewEnd complete these.
[[nodiscard]] const QString &participantsStart();
[[nodiscard]] const QString &participantsEnd();
[[nodiscard]] const QString &previewStart();
[[nodiscard]] const QString &previewEnd();

} // namespace quorlin::chatliststatements
