#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorlin::sample {

// An attributedBody in the typedstream form the Messages app writes: the NSAttributedString's
// text is the "+"-marked UTF-8 string, its length a single byte up to 127 bytes, then 0x81 with
// 16 bits or 0x82 with 32 bits (little-endian).
[[nodiscard]] QByteArray typedStreamAttributedBody(const QString &text);

// An attributedBody as an NSKeyedArchiver binary property list: "$archiver", "$version", "$top"
// with "root", and "$objects" linked by UIDs; the root is an NSAttributedString whose "NSString"
// is the text.
[[nodiscard]] QByteArray keyedArchiveAttributedBody(const QString &text);

// A link-preview payload_data: a keyed archive of link metadata whose NSURL holds the address text.
[[nodiscard]] QByteArray linkPayloadData(const QString &url);

// One version of an edited message part: when it was written (seconds since 2001-01-01) and its text.
struct TextVersion {
    double appleSeconds = 0;
    QString text;
};

// A message_summary_info: a plain binary property list with "ec" (part index as text to that
// part's versions, oldest first and the shown text last, each {"d", "t"} with "t" a typedstream
// body), "ep" (the edited parts) and, when given, "rp" (the unsent parts), plus the "otr" and
// "ust" entries the Messages app also writes.
[[nodiscard]] QByteArray messageSummaryInfo(const QMap<int, QList<TextVersion>> &edits,
                                            const std::optional<QList<int>> &retractedParts = std::nullopt);

} // namespace quorlin::sample
