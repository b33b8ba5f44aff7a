// Arbitrary address-book numbers and addresses against an arbitrary handle: the matcher must
// neither crash nor name a handle with an empty name. Lines: the handle, its country, then one
// line per person, "first|number,number|address,address".
#include "reader/addressbookperson.h"
#include "reader/contactmatcher.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0; // a bigger book says nothing more, and parsing it slows every run
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString handle = lines.value(0);
    const QString country = lines.value(1);
    QList<quorlin::AddressBookPerson> people;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char('|'));
        quorlin::AddressBookPerson person;
        person.recordId = i;
        person.first = fields.value(0);
        person.phones = fields.value(1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        person.emails = fields.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts);
        people.append(person);
    }
    for (const QString &region : {QStringLiteral("US"), QString(), country}) {
        const quorlin::ContactMatcher matcher(people, region);
        if (const std::optional<quorlin::Contact> contact = matcher.match(handle, country)) {
            if (contact->displayName.isEmpty() || contact->firstName.isEmpty())
                std::abort();
        }
    }
    return 0;
}
