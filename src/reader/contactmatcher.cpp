#include "reader/contactmatcher.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <QLocale>

#include <algorithm>

namespace quorlin {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

constexpr size_t tailLength = 7;
const std::string unknownRegion = "ZZ";

struct Parsed {
    PhoneNumber number;
    bool isParsed = false;
    std::string raw;
};

Parsed parse(const std::string &raw, const std::string &region)
{
    Parsed parsed;
    parsed.raw = raw;
    parsed.isParsed = PhoneNumberUtil::GetInstance()->Parse(raw, region, &parsed.number) ==
                      PhoneNumberUtil::NO_PARSING_ERROR;
    return parsed;
}

// 3 exact, 2 same national number, 1 one national number ends the other, 0 no match.
int rankOf(const Parsed &a, const Parsed &b)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    const PhoneNumberUtil::MatchType type = a.isParsed && b.isParsed
                                                ? util.IsNumberMatch(a.number, b.number)
                                                : util.IsNumberMatchWithTwoStrings(a.raw, b.raw);
    switch (type) {
    case PhoneNumberUtil::EXACT_MATCH:
        return 3;
    case PhoneNumberUtil::NSN_MATCH:
        return 2;
    case PhoneNumberUtil::SHORT_NSN_MATCH:
        return 1;
    default:
        return 0;
    }
}

// The one person with the best rank; none when nobody matches or the best is shared.
std::optional<qsizetype> uniqueBest(const std::unordered_map<qsizetype, int> &ranks)
{
    int best = 0;
    std::optional<qsizetype> winner;
    bool shared = false;
    for (const auto &[person, rank] : ranks) {
        if (rank > best) {
            best = rank;
            winner = person;
            shared = false;
        } else if (rank == best && rank > 0) {
            shared = true;
        }
    }
    if (shared)
        return std::nullopt;
    return winner;
}

std::string regionFor(const QString &text, const std::string &fallback)
{
    const std::string region = text.trimmed().toUpper().toStdString();
    if (!region.empty() && PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region) != 0)
        return region;
    return fallback;
}

// The digits a written number ends with, as bucket keys: all of them, and those before an
// extension ("x12", "ext. 12", "#12"), which libphonenumber leaves out of the comparison. Only a
// pre-selection: whether two numbers match is libphonenumber's answer alone.
std::vector<std::string> digitRuns(const QString &text)
{
    std::string all;
    std::string main;
    bool inExtension = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            all.push_back(char('0' + c.digitValue()));
            if (!inExtension)
                main.push_back(all.back());
        } else if (c.isLetter() || c == u'#' || c == u',' || c == u';') {
            inExtension = true;
        }
    }
    if (main == all)
        return {all};
    return {all, main};
}

} // namespace

struct ContactMatcher::Entry {
    std::string raw;
    qsizetype person = -1;
};

ContactMatcher::ContactMatcher(const QList<AddressBookPerson> &people, const QString &defaultRegion)
    : m_defaultRegion(regionFor(defaultRegion, unknownRegion))
{
    for (const AddressBookPerson &person : people) {
        if (person.displayName().isEmpty())
            continue; // nothing to show for them
        const qsizetype index = m_people.size();
        m_people.append(person);
        for (const QString &email : person.emails) {
            QList<qsizetype> &owners = m_emails[email.trimmed().toCaseFolded()];
            if (!owners.contains(index))
                owners.append(index);
        }
        for (const QString &phone : person.phones) {
            const size_t position = m_numbers.size();
            bool isShort = false;
            for (const std::string &digits : digitRuns(phone)) {
                if (digits.size() >= tailLength)
                    m_byTail[digits.substr(digits.size() - tailLength)].push_back(position);
                else
                    isShort = true;
            }
            if (isShort)
                m_shortNumbers.push_back(position);
            m_numbers.push_back({phone.toStdString(), index});
        }
    }
}

ContactMatcher::~ContactMatcher() = default;
ContactMatcher::ContactMatcher(ContactMatcher &&) noexcept = default;
ContactMatcher &ContactMatcher::operator=(ContactMatcher &&) noexcept = default;

std::optional<Contact> ContactMatcher::match(const QString &handle, const QString &country) const
{
    const QString trimmed = handle.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.contains(QLatin1Char('@')))
        return matchEmail(trimmed);
    return matchPhone(trimmed, country);
}

QHash<QString, Contact> ContactMatcher::matchAll(const QHash<QString, QString> &handleCountries) const
{
    QHash<QString, Contact> contacts;
    for (auto it = handleCountries.cbegin(); it != handleCountries.cend(); ++it) {
        if (std::optional<Contact> contact = match(it.key(), it.value()))
            contacts.insert(it.key(), std::move(*contact));
    }
    return contacts;
}

QString ContactMatcher::systemRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(territory);
}

std::optional<Contact> ContactMatcher::matchEmail(const QString &address) const
{
    const auto owners = m_emails.constFind(address.toCaseFolded());
    if (owners == m_emails.cend() || owners->size() != 1)
        return std::nullopt;
    return m_people.at(owners->first()).contact();
}

std::optional<Contact> ContactMatcher::matchPhone(const QString &number, const QString &country) const
{
    const std::string region = regionFor(country, m_defaultRegion);
    const Parsed handle = parse(number.toStdString(), region);

    // Candidates share the handle's last digits, as written or as libphonenumber reads them.
    std::vector<std::string> keys = digitRuns(number);
    if (handle.isParsed) {
        std::string national;
        PhoneNumberUtil::GetInstance()->GetNationalSignificantNumber(handle.number, &national);
        keys.push_back(national);
    }
    std::vector<size_t> candidates;
    bool everyNumber = false;
    for (const std::string &digits : keys) {
        if (digits.size() < tailLength) {
            everyNumber = true;
            break;
        }
        const auto bucket = m_byTail.find(digits.substr(digits.size() - tailLength));
        if (bucket != m_byTail.end())
            candidates.insert(candidates.end(), bucket->second.cbegin(), bucket->second.cend());
    }
    if (keys.front().empty())
        return std::nullopt; // no digits at all: not a number
    if (everyNumber) {
        candidates.resize(m_numbers.size());
        for (size_t i = 0; i < candidates.size(); ++i)
            candidates[i] = i;
    } else {
        candidates.insert(candidates.end(), m_shortNumbers.cbegin(), m_shortNumbers.cend());
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }

    std::unordered_map<qsizetype, int> ranks;
    for (const size_t candidate : candidates) {
        const Entry &entry = m_numbers[candidate];
        const int rank = rankOf(handle, parse(entry.raw, region));
        int &best = ranks[entry.person];
        best = std::max(best, rank);
    }
    const std::optional<qsizetype> person = uniqueBest(ranks);
    if (!person)
        return std::nullopt;
    return m_people.at(*person).contact();
}

} // namespace quorlin
