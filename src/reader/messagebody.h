#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlin {

// The text of a message row: the "text" column when it is not empty, otherwise the string decoded
// from "attributedBody", otherwise empty. Never fails.
[[nodiscard]] QString bodyText(const std::optional<QString> &text,
                               const std::optional<QByteArray> &attributedBody);

// The string of an archived attributed body: a keyed archive's attributed string when the bytes are
// one, otherwise the first typed-stream string. Empty when nothing was found. Bytes beyond the first
// 4 MiB are not decoded: a longer string is cut there and ends in "…".
[[nodiscard]] QString decodeAttributedBody(const QByteArray &bytes);

// The http or https address of a link-preview payload ("payload_data"): the archived link
// metadata's address when the payload is a keyed archive that has one, otherwise scanLinkURL.
// Absent when there is none.
[[nodiscard]] std::optional<QString> extractLinkURL(const std::optional<QByteArray> &payload);

// The first http or https address among the payload's printable ASCII runs.
[[nodiscard]] std::optional<QString> scanLinkURL(const QByteArray &payload);

} // namespace quorlin
