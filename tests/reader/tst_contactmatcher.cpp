/*
 * Data-driven Qt tests that pin down how ContactMatcher maps a handle, either a phone number or an
 * e-mail address, to an address-book name. Each matching row builds people from compact card
 * strings through peopleFrom and constructs a matcher with a default region. It then compares the
 * display name returned by match() for a handle and its country against the expected name, where
 * an empty name means no contact. Further tests check that matchAll() keys its results by the
 * handle text as given and leaves out unknown handles, that nameless cards are ignored, and the
 * order in which AddressBookPerson falls back between its name fields.
 */
#include "reader/addressbookperson.h"
#include "reader/contactmatcher.h"
#include "common/testregistration.h"

#include <QTest>

using namespace quorlin;

namespace {

// "First Last: value, value": values with an "@" are e-mail addresses, the rest phone numbers.
QList<AddressBookPerson> peopleFrom(const QStringList &cards)
{
    QList<AddressBookPerson> people;
    for (const QString &card : cards) {
        AddressBookPerson person;
        // Record ids are 1-based in card order, so the first card gets 1;
        // matchAllNamesEveryKnownHandle relies on this when it expects Maya's recordId to be 1.
        person.recordId = people.size() + 1;
        // A card without a colon gives -1 here, and left(-1) and mid(0) would then both return the
        // whole card, so every card in the tables includes a colon.
        const qsizetype colon = card.indexOf(QLatin1Char(':'));
        const QString name = card.left(colon).trimmed();
        // Everything before the first space is the first name and the rest, possibly several
        // words, is the last name; a one-word name such as "x" leaves last empty.
        person.first = name.section(QLatin1Char(' '), 0, 0);
        person.last = name.section(QLatin1Char(' '), 1);
        // Values split on commas, so a value cannot contain a comma, and SkipEmptyParts drops the
        // empty piece a trailing comma would leave; each value is trimmed only when appended,
        // after the '@' test.
        for (const QString &value : card.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            (value.contains(QLatin1Char('@')) ? person.emails : person.phones).append(value.trimmed());
        people.append(person);
    }
    return people;
}

} // namespace

class TestContactMatcher : public QObject {
    Q_OBJECT

private slots:
    void matching_data()
    {
        QTest::addColumn<QStringList>("people");
        QTest::addColumn<QString>("handle");
        // Region passed with the handle to match(); rows use it empty, valid or as unrecognised
        // text.
        QTest::addColumn<QString>("country");
        // Passed to the matcher constructor; it takes over in rows where the handle's country is
        // empty or unrecognised.
        QTest::addColumn<QString>("defaultRegion");
        QTest::addColumn<QString>("expected"); // empty: no name

        // Card with a full international number, reused by several rows.
        const QString maya = QStringLiteral("Maya Chen: +1 415 555 0132");
        // Formatting is ignored on both sides, so spaces, brackets and dashes must not affect the
        // comparison.
        QTest::newRow("formatted book, plain handle") << QStringList{maya} << "+14155550132"
                                                      << ""
                                                      << ""
                                                      << "Maya Chen";
        QTest::newRow("plain book, formatted handle")
            << QStringList{"Maya Chen: 14155550132"} << "+1 (415) 555-0132"
            << "us"
            << ""
            << "Maya Chen";
        // A national number must still match the international one once the region us supplies the
        // country code, whichever side omits it.
        QTest::newRow("country code only in the handle")
            << QStringList{"Maya Chen: (415) 555-0132"} << "+14155550132"
            << "us"
            << ""
            << "Maya Chen";
        QTest::newRow("country code only in the book") << QStringList{maya} << "(415) 555-0132"
                                                       << "us"
                                                       << ""
                                                       << "Maya Chen";
        // The book number is international and the handle national, so the handle's country gb
        // must win over the default US for the handle to be read as British.
        QTest::newRow("British number, region from the handle")
            << QStringList{"Oliver Hart: +44 7700 900123"} << "07700 900123"
            << "gb"
            << "US"
            << "Oliver Hart";
        // The handle has no country, so the default region gb is what lets the book's national
        // number equal the international handle.
        QTest::newRow("British number, region from the system")
            << QStringList{"Oliver Hart: 07700 900123"} << "+447700900123"
            << ""
            << "gb"
            << "Oliver Hart";
        // Even with no region at all, a ten-digit handle is expected to match a book number that
        // adds a country code, as long as only one person fits.
        QTest::newRow("no region anywhere, country code on one side") << QStringList{maya} << "4155550132"
                                                                      << ""
                                                                      << ""
                                                                      << "Maya Chen";
        // Equal national digits do not suffice when the country codes differ, 44 in the book
        // against 1 in the handle.
        QTest::newRow("same digits, other country")
            << QStringList{"Oliver Hart: +44 20 7946 0958"} << "+12079460958"
            << "us"
            << ""
            << "";
        QTest::newRow("another number") << QStringList{maya} << "+14155550199"
                                        << "us"
                                        << ""
                                        << "";
        // A handle that fits two different people is ambiguous and yields no name rather than
        // picking one.
        QTest::newRow("two people sharing the number")
            << QStringList{"Maya Chen: (415) 555-0132", "Sam Ortiz: 415.555.0132"} << "+14155550132"
            << "us"
            << ""
            << "";
        // Without a region, the national digits fit both the US and the British card, so this is
        // ambiguous too.
        QTest::newRow("two people sharing national digits across countries")
            << QStringList{maya, "Oliver Hart: +44 415 555 0132"} << "4155550132"
            << ""
            << ""
            << "";
        // Repeats within one card are not ambiguity; only distinct people count.
        QTest::newRow("one person listing the number twice")
            << QStringList{"Maya Chen: +1 415 555 0132, (415) 555-0132"} << "+14155550132"
            << "us"
            << ""
            << "Maya Chen";
        // A handle shorter than a full number may match the tail of a book number, but only while
        // exactly one person fits, as the next row shows.
        QTest::newRow("short match, nobody else") << QStringList{maya} << "555 0132"
                                                  << "us"
                                                  << ""
                                                  << "Maya Chen";
        QTest::newRow("short match shared") << QStringList{maya, "Sam Ortiz: +1 650 555 0132"} << "5550132"
                                            << "us"
                                            << ""
                                            << "";
        // Sam's short book number fits the tail of the handle, yet Maya's full match is preferred
        // instead of the two making the result ambiguous.
        QTest::newRow("exact match beats a short one")
            << QStringList{"Sam Ortiz: 555 0132", maya} << "+14155550132"
            << "us"
            << ""
            << "Maya Chen";
        // An extension after the book number is expected not to stop the match.
        QTest::newRow("book number with an extension")
            << QStringList{"Maya Chen: +1 415 555 0132 ext. 12"} << "+14155550132"
            << "us"
            << ""
            << "Maya Chen";
        // Letters in a book number must be turned into digits before comparing.
        QTest::newRow("book number in letters") << QStringList{"Maya Chen: 1-800-FLOWERS"} << "+18003569377"
                                                << "us"
                                                << ""
                                                << "Maya Chen";
        // E-mail comparison ignores case in both the local part and the domain.
        QTest::newRow("e-mail in another case")
            << QStringList{"Maya Chen: Maya.Chen@Example.com"} << "maya.chen@example.COM"
            << ""
            << ""
            << "Maya Chen";
        // Addresses differing only in case count as one, so two people holding it are ambiguous.
        QTest::newRow("e-mail shared by two people")
            << QStringList{"Maya Chen: team@example.com", "Sam Ortiz: TEAM@example.com"} << "team@example.com"
            << ""
            << ""
            << "";
        // A handle only matches book values of its own kind, phone against phone and e-mail
        // against e-mail.
        QTest::newRow("e-mail handle, phone-only book") << QStringList{maya} << "maya@example.com"
                                                        << ""
                                                        << ""
                                                        << "";
        QTest::newRow("phone handle, e-mail-only book")
            << QStringList{"Maya Chen: maya@example.com"} << "+14155550132"
            << "us"
            << ""
            << "";
        QTest::newRow("empty handle") << QStringList{maya} << ""
                                      << "us"
                                      << ""
                                      << "";
        // A handle with neither digits nor an '@' matches nothing, even with a single person in
        // the book.
        QTest::newRow("letters only") << QStringList{maya} << "urn:biz:example"
                                      << "us"
                                      << ""
                                      << "";
        // Unrecognised country text does not block the match; the row expects the default US to
        // take over.
        QTest::newRow("unknown region text") << QStringList{maya} << "(415) 555-0132"
                                             << "xx"
                                             << "US"
                                             << "Maya Chen";
    }

    void matching()
    {
        QFETCH(QStringList, people);
        QFETCH(QString, handle);
        QFETCH(QString, country);
        QFETCH(QString, defaultRegion);
        QFETCH(QString, expected);

        // Built once per row from the people and the default region; the matcher is const, so
        // match() must be callable without changing it.
        const ContactMatcher matcher(peopleFrom(people), defaultRegion);
        const std::optional<Contact> contact = matcher.match(handle, country);
        // A missing contact is compared as an empty string, which is how rows spell no match.
        QCOMPARE(contact ? contact->displayName : QString(), expected);
    }

    void matchAllNamesEveryKnownHandle()
    {
        QList<AddressBookPerson> people =
            peopleFrom({"Maya Chen: +1 415 555 0132, maya@example.com", "Oliver Hart: 07700 900123"});
        // The explicit length stores exactly these six bytes, so the comparison below checks that
        // the photo is passed through byte for byte.
        people[0].photo = QByteArray("\xff\xd8jpeg", 6);
        const ContactMatcher matcher(people, QStringLiteral("US"));

        // Result keys are the handle strings exactly as passed, not normalised forms; the
        // upper-case e-mail key is looked up verbatim below.
        const QHash<QString, Contact> contacts = matcher.matchAll({{"+14155550132", "us"},
                                                                   {"MAYA@example.com", ""},
                                                                   {"+447700900123", "gb"},
                                                                   {"+16505550100", "us"}});
        // Three of four handles match; the +1 650 number is in no card and is left out rather than
        // stored as an empty Contact.
        QCOMPARE(contacts.size(), 3);
        const Contact maya = contacts.value("+14155550132");
        QCOMPARE(maya.recordId, 1);
        QCOMPARE(maya.firstName, QStringLiteral("Maya"));
        QCOMPARE(maya.photo, people[0].photo);
        // The phone and the e-mail of one card must yield equal Contacts.
        QCOMPARE(contacts.value("MAYA@example.com"), maya);
        QCOMPARE(contacts.value("+447700900123").displayName, QStringLiteral("Oliver Hart"));
        // Oliver's card never had a photo set, so his contact's photo stays empty.
        QVERIFY(contacts.value("+447700900123").photo.isEmpty());
        QVERIFY(!contacts.contains("+16505550100"));
    }

    // A nameless card has nothing to show, so it neither names a handle nor makes one ambiguous.
    void namelessPeopleAreLeftOut()
    {
        // Both cards hold the same number, so unless the second card is excluded the handle would
        // be ambiguous and match nothing.
        QList<AddressBookPerson> people = peopleFrom({"Maya Chen: +1 415 555 0132", "x: +1 415 555 0132"});
        // peopleFrom never sets nickname or organization, so clearing both name fields leaves this
        // card with an empty displayName.
        people[1].first.clear();
        people[1].last.clear();
        const ContactMatcher matcher(people, QStringLiteral("US"));
        const std::optional<Contact> contact = matcher.match(QStringLiteral("+14155550132"));
        QVERIFY(contact);
        QCOMPARE(contact->recordId, 1);
    }

    // Rows fix the displayName fallback order: first and last joined by a space, else whichever
    // one is set, then nickname, then organization; firstName takes the same value whenever no
    // first name exists.
    void nameFallbacks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("firstName");

        QTest::newRow("first and last") << "Maya"
                                        << "Chen"
                                        << "May"
                                        << "Acme"
                                        << "Maya Chen"
                                        << "Maya";
        QTest::newRow("first only") << "Maya"
                                    << ""
                                    << "May"
                                    << ""
                                    << "Maya"
                                    << "Maya";
        QTest::newRow("last only") << ""
                                   << "Chen"
                                   << "May"
                                   << ""
                                   << "Chen"
                                   << "Chen";
        QTest::newRow("nickname") << ""
                                  << ""
                                  << "May"
                                  << "Acme"
                                  << "May"
                                  << "May";
        QTest::newRow("organisation") << ""
                                      << ""
                                      << ""
                                      << "Acme Dental"
                                      << "Acme Dental"
                                      << "Acme Dental";
        // Whitespace-only fields count as empty, and the chosen value is trimmed.
        QTest::newRow("blank names fall through") << "  "
                                                  << " "
                                                  << ""
                                                  << " Acme "
                                                  << "Acme"
                                                  << "Acme";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    }

    void nameFallbacks()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, nickname);
        QFETCH(QString, organization);
        QFETCH(QString, displayName);
        QFETCH(QString, firstName);

        AddressBookPerson person;
        person.first = first;
        person.last = last;
        person.nickname = nickname;
        person.organization = organization;
        QCOMPARE(person.displayName(), displayName);
        // contact() is only checked for people that have a display name.
        if (!displayName.isEmpty())
            QCOMPARE(person.contact().firstName, firstName);
    }
};

// The .moc include below supplies the meta-object code that Q_OBJECT needs for a class defined in
// this .cpp file.
QUORLIN_TEST_GUILESS_MAIN(TestContactMatcher)
#include "tst_contactmatcher.moc"
