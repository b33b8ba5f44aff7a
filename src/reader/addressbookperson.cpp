#include "reader/addressbookperson.h"

namespace quorlin {

QString AddressBookPerson::displayName() const
{
    const QString firstName = first.trimmed();
    const QString lastName = last.trimmed();
    QString name = firstName;
    if (!lastName.isEmpty())
        name = name.isEmpty() ? lastName : name + QLatin1Char(' ') + lastName;
    if (name.isEmpty())
        name = nickname.trimmed();
    if (name.isEmpty())
        name = organization.trimmed();
    return name;
}

Contact AddressBookPerson::contact() const
{
    Contact result;
    result.recordId = recordId;
    result.displayName = displayName();
    const QString firstName = first.trimmed();
    result.firstName = firstName.isEmpty() ? result.displayName : firstName;
    result.photo = photo;
    return result;
}

} // namespace quorlin
