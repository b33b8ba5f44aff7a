#include "support/textsearch.h"

#include <vector>

namespace quorlin {

namespace {

// Lower-cases text scalar by scalar and records, for every position of the result, the position
// of the scalar it came from; the end of the text maps to the end.
QString lowerCasedWithOrigins(QStringView text, std::vector<qsizetype> &origins)
{
    QString lowered;
    lowered.reserve(text.size());
    origins.clear();
    origins.reserve(size_t(text.size()) + 1);
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype width = (text[position].isHighSurrogate() && position + 1 < text.size() &&
                                 text[position + 1].isLowSurrogate())
                                    ? 2
                                    : 1;
        const QString piece = text.mid(position, width).toString().toLower();
        lowered += piece;
        origins.insert(origins.end(), size_t(piece.size()), position);
        position += width;
    }
    origins.push_back(text.size());
    return lowered;
}

} // namespace

QList<TextRange> findMatches(QStringView text, QStringView lowerCasedQuery)
{
    QList<TextRange> matches;
    if (text.isEmpty() || lowerCasedQuery.isEmpty())
        return matches;
    const QString lowered = text.toString().toLower();
    if (lowered.size() == text.size()) {
        // Almost every text keeps its length, and then positions correspond one to one.
        for (qsizetype at = lowered.indexOf(lowerCasedQuery); at >= 0;
             at = lowered.indexOf(lowerCasedQuery, at + lowerCasedQuery.size()))
            matches.append(TextRange{at, lowerCasedQuery.size()});
        return matches;
    }
    std::vector<qsizetype> origins;
    const QString mapped = lowerCasedWithOrigins(text, origins);
    for (qsizetype at = mapped.indexOf(lowerCasedQuery); at >= 0;
         at = mapped.indexOf(lowerCasedQuery, at + lowerCasedQuery.size())) {
        const qsizetype start = origins[size_t(at)];
        // The match ends after the whole source scalar of its last lowered position.
        qsizetype endIndex = at + lowerCasedQuery.size();
        while (endIndex < mapped.size() && origins[size_t(endIndex)] == origins[size_t(endIndex - 1)])
            ++endIndex;
        const qsizetype end = origins[size_t(endIndex)];
        matches.append(TextRange{start, end - start});
    }
    return matches;
}

} // namespace quorlin
