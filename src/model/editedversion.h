#pragma once

#include "model/textformatting.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorlin {

// One earlier text of an edited message: what it said before an edit, and when that was written.
struct EditedVersion {
    std::optional<QDateTime> date;
    QString text;
    QList<TextRun> formatting = {}; // that text's formatting, normalised; empty when plain

    friend bool operator==(const EditedVersion &, const EditedVersion &) = default;
};

} // namespace quorlin
