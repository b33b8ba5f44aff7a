#pragma once

#include <QByteArray>
#include <QHash>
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

// The people behind the handles of a conversation or a conversation list. Empty when names are
// turned off or the snapshot has no address book, and then every text shows handles as before.
using ContactsByHandle = QHash<QString, Contact>;

// The contact's name for a handle, else the handle itself.
[[nodiscard]] inline QString nameForHandle(const ContactsByHandle &contacts, const QString &handle)
{
    const auto found = contacts.constFind(handle);
    return found == contacts.cend() ? handle : found->displayName;
}

// "Maya Chen (+14155550132)" for a named handle, else the handle alone.
[[nodiscard]] inline QString nameWithHandle(const ContactsByHandle &contacts, const QString &handle)
{
    const auto found = contacts.constFind(handle);
    return found == contacts.cend() ? handle : found->displayName + QStringLiteral(" (") + handle + QLatin1Char(')');
}

} // namespace quorlin
