#pragma once

#include "model/contact.h"
#include "reader/addressbookperson.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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
    ContactMatcher(ContactMatcher &&) noexcept;
    ContactMatcher &operator=(ContactMatcher &&) noexcept;

    // The person behind `handle` ("+14155550132", "maya@example.com"); `country` is the handle
    // row's country ("us", "gb"), empty when unknown. Safe to call from several threads.
    [[nodiscard]] std::optional<Contact> match(const QString &handle, const QString &country = {}) const;

    // Every handle that has a person: handle → contact, from handle → country.
    [[nodiscard]] QHash<QString, Contact> matchAll(const QHash<QString, QString> &handleCountries) const;

    // The region of the system locale ("GB"); empty when the locale names none.
    [[nodiscard]] static QString systemRegion();

private:
    struct Entry; // one phone number of one person
    [[nodiscard]] std::optional<Contact> matchEmail(const QString &address) const;
    [[nodiscard]] std::optional<Contact> matchPhone(const QString &number, const QString &country) const;

    QList<AddressBookPerson> m_people;
    QHash<QString, QList<qsizetype>> m_emails; // case-folded address → people, each once
    std::string m_defaultRegion;
    std::vector<Entry> m_numbers;
    // Numbers by their last digits, so that a handle is parsed against a handful of numbers rather
    // than the whole book; numbers with fewer digits are tried with every handle.
    std::unordered_map<std::string, std::vector<size_t>> m_byTail;
    std::vector<size_t> m_shortNumbers;
};

} // namespace quorlin
