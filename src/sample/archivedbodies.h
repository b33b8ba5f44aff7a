#pragma once

#include "model/textformatting.h"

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

// An attributedBody in the same typedstream form whose attribute runs carry formatting: `ranges`
// (overlapping or not, as normalisedRuns takes them) are cut into consecutive runs covering the
// whole text, each with an NSDictionary holding "__kIMMessagePartAttributeName" 0 and the run's
// bold, italic, underline and strikethrough (NSNumber 1), effect (NSNumber) and confirmed mention
// (NSString). Classes, type encodings, repeated keys and repeated dictionaries are written once and
// referred back to afterwards, as the Messages app does. With no ranges the bytes are those of
// typedStreamAttributedBody.
[[nodiscard]] QByteArray formattedTypedStreamBody(const QString &text, const QList<TextRun> &ranges);

// The keyed-archive form of the same: one attribute dictionary as "NSAttributes" when one run
// covers the whole text, otherwise an array of the distinct dictionaries with "NSAttributeInfo"
// data holding each run's length and dictionary index as variable-length numbers.
[[nodiscard]] QByteArray formattedKeyedArchiveBody(const QString &text, const QList<TextRun> &ranges);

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
    QList<TextRun> formatting = {}; // written into the version's typedstream body
};

// A message_summary_info: a plain binary property list with "ec" (part index as text to that
// part's versions, oldest first and the shown text last, each {"d", "t"} with "t" a typedstream
// body), "ep" (the edited parts) and, when given, "rp" (the unsent parts), plus the "otr" and
// "ust" entries the Messages app also writes.
[[nodiscard]] QByteArray messageSummaryInfo(const QMap<int, QList<TextVersion>> &edits,
                                            const std::optional<QList<int>> &retractedParts = std::nullopt);

} // namespace quorlin::sample
