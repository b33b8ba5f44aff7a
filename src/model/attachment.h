#pragma once

#include "model/recordid.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorlin {

struct Attachment {
    enum class Kind { image, video, audio, sticker, link, other };

    QUuid id = newRecordId();
    QString guid;     // the attachment row's own identifier, stable across loads; empty when unknown
    QString filePath; // where the copy out of the snapshot is; empty until it is copied
    QString backupRelativePath;
    QString mimeType = QStringLiteral("application/octet-stream");
    QString originalFilename;
    qint64 totalBytes = 0;
    Kind kind = Kind::other;
    std::optional<QString> linkURL; // http or https address of a link preview
    // Set for a Genmoji, an emoji the phone made from a description: that description (iOS 18 and
    // later), empty when the row has none. Shown at text size within the message's text.
    std::optional<QString> genmojiDescription;

    friend bool operator==(const Attachment &, const Attachment &) = default;
};

[[nodiscard]] QString toStoredValue(Attachment::Kind kind);
[[nodiscard]] std::optional<Attachment::Kind> kindFromStoredValue(const QString &raw);

// A Genmoji: a picture made on the phone, drawn within the words at their height.
[[nodiscard]] inline bool isGenmoji(const Attachment &attachment)
{
    return attachment.genmojiDescription.has_value();
}
// The name a Genmoji is read out and described by: its description, or "Genmoji".
[[nodiscard]] QString genmojiName(const Attachment &attachment);
// How text formats write a Genmoji: "[Genmoji: <description>]", or "[Genmoji]" without one.
[[nodiscard]] QString genmojiLabel(const Attachment &attachment);

// Display class of an attachment from its MIME type; never gives `link`.
[[nodiscard]] Attachment::Kind kindForMimeType(const QString &mimeType);

} // namespace quorlin
