#pragma once

#include <QByteArray>
#include <QString>

namespace quorlin {

// The address-book person a handle belongs to, as the views and exports name it.
struct Contact {
    qint64 recordId = 0;
    QString displayName; // never empty
    QString firstName;   // for group titles; the display name when the person has no first name
    QByteArray photo;    // the thumbnail as stored (usually JPEG); empty when there is none

    friend bool operator==(const Contact &, const Contact &) = default;
};

} // namespace quorlin
