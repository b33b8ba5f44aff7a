#include "reader/textcaps.h"

namespace quorlin::textcaps {

QString select(const QString &expression, const QString &name, qsizetype cap)
{
    return QStringLiteral("substr(%1, 1, %2) AS %3").arg(expression, QString::number(cap + 1), name);
}

QString capped(QString text, qsizetype cap)
{
    // A text has at least as many UTF-16 units as characters: the common short text stops here.
    if (text.size() <= cap)
        return text;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (characters == cap) {
            text.truncate(i);
            text.append(QChar(u'…'));
            return text;
        }
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++characters;
    }
    return text;
}

std::optional<QString> capped(std::optional<QString> text, qsizetype cap)
{
    if (text)
        return capped(std::move(*text), cap);
    return text;
}

} // namespace quorlin::textcaps
