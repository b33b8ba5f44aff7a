#pragma once

#include "model/contact.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorlin {

// One person of the phone's address book with the numbers and addresses that can identify them.
struct AddressBookPerson {
    qint64 recordId = 0;
    QString first;
    QString last;
    QString nickname;
    QString organization;
    QStringList phones;
    QStringList emails;
    QByteArray photo;

    // First and last name; else the nickname; else the organisation; empty when none is set.
    [[nodiscard]] QString displayName() const;
    // What a matched handle shows; requires a non-empty displayName().
    [[nodiscard]] Contact contact() const;
};

} // namespace quorlin
