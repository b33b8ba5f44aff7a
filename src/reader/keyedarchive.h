#pragma once

#include "reader/archivedattributes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorlin {

// The plain string of an attributed string archived with NSKeyedArchiver (a binary property list
// describing an object graph). Absent when the bytes are not such an archive or its root object is
// not an attributed string whose text can be read.
[[nodiscard]] std::optional<QString> keyedArchiveAttributedString(const QByteArray &bytes);

// The text and attribute runs of the same attributed string. "NSAttributes" is either one
// dictionary for the whole text, or an array of dictionaries with "NSAttributeInfo" holding pairs of
// unsigned variable-length numbers (7 bits a byte, low first): a run's length, then the index of its
// dictionary. Absent when the archive is not an attributed string, its text cannot be read, or its
// runs are damaged.
[[nodiscard]] std::optional<ArchivedAttributedString> keyedArchiveAttributedRuns(const QByteArray &bytes);

// The addresses in a link-preview archive's metadata (the root object's "richLinkMetadata" or
// "metadata"), its "URL" before its "originalURL", each an NSURL resolved against its base. Empty
// when the bytes are not a keyed archive or hold no such address.
[[nodiscard]] QStringList keyedArchiveLinkURLs(const QByteArray &bytes);
// The title in the same metadata (its "title"); absent when there is none.
[[nodiscard]] std::optional<QString> keyedArchiveLinkTitle(const QByteArray &bytes);

// The address a message app's balloon carries (the root object's "URL", an NSURL, or the same
// under "$top"), where apps such as Polls keep their data. Absent when there is none.
[[nodiscard]] std::optional<QString> keyedArchiveMessageAppURL(const QByteArray &bytes);

} // namespace quorlin
