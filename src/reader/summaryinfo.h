#pragma once

#include "model/editedversion.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace quorlin {

// What a message's "message_summary_info" says about edits and unsending: a plain binary property
// list whose "ec" maps each part index (as text) to the versions of that part, oldest first, each
// with "d" (seconds since 2001-01-01) and "t" (the body as an archived attributed string); "rp"
// lists the parts that were unsent.
struct SummaryInfo {
    // Every version but the last of each part (the last is the text the message shows now), in
    // the order they were written.
    QList<EditedVersion> earlierVersions;
    // "rp" was present: some part was unsent.
    bool hasRetractedParts = false;
    // The distinct part indexes "rp" lists, ascending.
    QList<qint64> retractedParts;

    // True when "rp" names every part of a message of `partCount` parts.
    [[nodiscard]] bool retractsAllOf(qint64 partCount) const;
};

// Absent when the bytes are not such a list, are larger than a summary ever is, or are shaped so
// that reading them would cost far more than their size.
[[nodiscard]] std::optional<SummaryInfo> parseSummaryInfo(const QByteArray &bytes);

} // namespace quorlin
