#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorlin {

// One earlier text of an edited message: what it said before an edit, and when that was written.
struct EditedVersion {
    std::optional<QDateTime> date;
    QString text;

    friend bool operator==(const EditedVersion &, const EditedVersion &) = default;
};

} // namespace quorlin
