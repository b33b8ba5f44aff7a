#pragma once

#include <QString>

#include <optional>

namespace quorlin {

// The longest texts the reader takes from a backup's databases. A tampered database can hold, or
// compute, texts of many megabytes in any column; cut where no real text reaches, each costs a few
// megabytes at most. A cut text ends in "…", as a cut archived body does.
namespace textcaps {

inline constexpr qsizetype bodyCharacters = 4 * 1024 * 1024; // message texts
inline constexpr qsizetype fieldCharacters = 4096;           // names, addresses, identifiers, file names

// "substr(<expression>, 1, <cap + 1>) AS <name>": one character more than the cap is read, so that
// capped() can tell a text longer than the cap from one exactly at it.
[[nodiscard]] QString select(const QString &expression, const QString &name, qsizetype cap);

// The text cut to `cap` characters (code points, as SQLite counts them) followed by "…" when it is
// longer; otherwise the text as it is.
[[nodiscard]] QString capped(QString text, qsizetype cap);
[[nodiscard]] std::optional<QString> capped(std::optional<QString> text, qsizetype cap);

} // namespace textcaps

} // namespace quorlin
