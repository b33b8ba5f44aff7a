#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace quorlin {

// A run of UTF-16 positions in a message's unchanged text.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;

    [[nodiscard]] qsizetype end() const { return start + length; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};

// Finds a lower-cased query in a text, plainly (no locale, no folding, no patterns), ignoring
// letter case by comparing lower-cased forms. Matches never overlap: each search goes on right
// after the previous match. The ranges are positions in the unchanged text, even where lower-casing
// changes the length of a character, so a view can highlight them safely.
[[nodiscard]] QList<TextRange> findMatches(QStringView text, QStringView lowerCasedQuery);

} // namespace quorlin
