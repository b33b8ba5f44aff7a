#include "reader/contactmatcher.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <QLocale>

#include <unordered_map>
#include <vector>

namespace quorlin {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

// Numbers are bucketed by their last digits so that a handle is compared with a handful of
// numbers, not the whole book; shorter numbers are compared with every handle.
constexpr qsizetype tailLength = 7;
const std::string unknownRegion = "ZZ";

struct Number {
    PhoneNumber parsed;
    bool isParsed = false;
    std::string raw;
    std::string digits; // the national number when parsed, else the digits as written
    qsizetype person = -1;
};

Number makeNumber(const QString &text, const std::string &region, qsizetype person)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    Number number;
    number.raw = text.toStdString();
    number.person = person;
    number.isParsed = util.Parse(number.raw, region, &number.parsed) == PhoneNumberUtil::NO_PARSING_ERROR;
    if (number.isParsed) {
        util.GetNationalSignificantNumber(number.parsed, &number.digits);
    } else {
        for (const QChar c : text) {
            if (c.isDigit())
                number.digits.push_back(char('0' + c.digitValue()));
        }
    }
    return number;
}

// 3 exact, 2 same national number, 1 one national number ends the other, 0 no match.
int rankOf(const Number &a, const Number &b)
{
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    const PhoneNumberUtil::MatchType type = a.isParsed && b.isParsed
                                                ? util.IsNumberMatch(a.parsed, b.parsed)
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

} // namespace

struct ContactMatcher::RegionIndex {
    std::vector<Number> numbers;
    std::unordered_map<std::string, std::vector<size_t>> byTail;
    std::vector<size_t> shortNumbers;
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
    }
}

ContactMatcher::~ContactMatcher() = default;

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
    const std::shared_ptr<const RegionIndex> index = indexFor(region);
    const Number handle = makeNumber(number, region, -1);
    if (handle.digits.empty())
        return std::nullopt;

    std::unordered_map<qsizetype, int> ranks;
    const auto consider = [&](size_t candidate) {
        const Number &entry = index->numbers[candidate];
        const int rank = rankOf(handle, entry);
        int &best = ranks[entry.person];
        best = std::max(best, rank);
    };
    if (qsizetype(handle.digits.size()) >= tailLength) {
        const auto bucket = index->byTail.find(handle.digits.substr(handle.digits.size() - tailLength));
        if (bucket != index->byTail.end()) {
            for (const size_t candidate : bucket->second)
                consider(candidate);
        }
        for (const size_t candidate : index->shortNumbers)
            consider(candidate);
    } else {
        for (size_t candidate = 0; candidate < index->numbers.size(); ++candidate)
            consider(candidate);
    }
    const std::optional<qsizetype> person = uniqueBest(ranks);
    if (!person)
        return std::nullopt;
    return m_people.at(*person).contact();
}

std::shared_ptr<const ContactMatcher::RegionIndex> ContactMatcher::indexFor(const std::string &region) const
{
    const std::lock_guard lock(m_indexLock);
    if (const auto found = m_indexes.find(region); found != m_indexes.end())
        return found->second;
    auto index = std::make_shared<RegionIndex>();
    for (qsizetype person = 0; person < m_people.size(); ++person) {
        for (const QString &phone : m_people.at(person).phones) {
            Number number = makeNumber(phone, region, person);
            if (number.digits.empty())
                continue;
            const size_t position = index->numbers.size();
            if (qsizetype(number.digits.size()) >= tailLength)
                index->byTail[number.digits.substr(number.digits.size() - tailLength)].push_back(position);
            else
                index->shortNumbers.push_back(position);
            index->numbers.push_back(std::move(number));
        }
    }
    m_indexes.emplace(region, index);
    return index;
}

} // namespace quorlin
