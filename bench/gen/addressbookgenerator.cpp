#include "gen/addressbookgenerator.h"

#include <random>

namespace quorlin::bench {

sample::AddressBookBuilder generateAddressBook()
{
    sample::AddressBookBuilder book;
    std::mt19937 random(20240302);
    std::uniform_int_distribution<int> digits(1000000, 9999999);
    for (int i = 1; i <= 5000; ++i) {
        sample::AddressBookBuilder::Person person;
        person.first = QStringLiteral("First%1").arg(i);
        person.last = QStringLiteral("Last%1").arg(i);
        if (i <= 1500) {
            const QString local = QString::number(1000000 + i);
            person.phones << QStringLiteral("(555) %1-%2").arg(local.left(3), local.mid(3));
        } else {
            person.phones << QStringLiteral("+1 212 %1").arg(digits(random));
        }
        person.phones << QStringLiteral("+44 7700 %1").arg(digits(random) % 1000000, 6, 10, QLatin1Char('0'));
        person.emails << QStringLiteral("person%1@example.com").arg(i);
        if (i % 10 == 0)
            person.photo = QByteArray(4096, char(i % 251));
        book.addPerson(person);
    }
    return book;
}

} // namespace quorlin::bench
