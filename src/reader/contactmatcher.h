#pragma once

#include "model/contact.h"
#include "reader/addressbookperson.h"

#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorlin {

// Finds the address-book person behind a Messages handle. E-mail addresses compare without regard
// to case; phone numbers compare as libphonenumber does, a number without a country code read in
// the handle's region. The best match wins: an exact match over a national-number match over a
// short (suffix) match. When two people match equally well the handle gets no name, and so a
// short match counts only when no one else matches at all.
class ContactMatcher {
public:
    // `defaultRegion` (two letters, any case) is used for handles without a country; systemRegion()
    // is the usual choice. People without a display name are left out.
    ContactMatcher(const QList<AddressBookPerson> &people, const QString &defaultRegion);
    ~ContactMatcher();
    ContactMatcher(const ContactMatcher &) = delete;
    ContactMatcher &operator=(const ContactMatcher &) = delete;

    // The person behind `handle` ("+14155550132", "maya@example.com"); `country` is the handle
    // row's country ("us", "gb"), empty when unknown. Safe to call from several threads.
    [[nodiscard]] std::optional<Contact> match(const QString &handle, const QString &country = {}) const;

    // Every handle that has a person: handle → contact, from handle → country.
    [[nodiscard]] QHash<QString, Contact> matchAll(const QHash<QString, QString> &handleCountries) const;

    // The region of the system locale ("GB"); empty when the locale names none.
    [[nodiscard]] static QString systemRegion();

private:
    struct RegionIndex;
    [[nodiscard]] std::shared_ptr<const RegionIndex> indexFor(const std::string &region) const;
    [[nodiscard]] std::optional<Contact> matchEmail(const QString &address) const;
    [[nodiscard]] std::optional<Contact> matchPhone(const QString &number, const QString &country) const;

    QList<AddressBookPerson> m_people;
    QHash<QString, QList<qsizetype>> m_emails; // lower-case address → people, each once
    std::string m_defaultRegion;
    mutable std::mutex m_indexLock;
    mutable std::map<std::string, std::shared_ptr<const RegionIndex>> m_indexes; // numbers parsed per region
};

} // namespace quorlin
