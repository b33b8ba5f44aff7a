#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace quorlin {

// A fixed table of enumeration cases and the texts that stand for them in stored files and JSON,
// read in both directions.
template <typename Enum, std::size_t N> using StoredValueTable = std::array<std::pair<Enum, const char *>, N>;

template <typename Enum, std::size_t N> QString storedValueOf(const StoredValueTable<Enum, N> &table, Enum value)
{
    for (const auto &[candidate, name] : table) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> caseFromStoredValue(const StoredValueTable<Enum, N> &table, const QString &raw)
{
    for (const auto &[candidate, name] : table) {
        if (raw == QLatin1String(name))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quorlin
