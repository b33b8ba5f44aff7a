#include "model/reaction.h"

namespace quorlin {

int toStoredValue(Reaction::Type type)
{
    return static_cast<int>(type);
}

std::optional<Reaction::Type> reactionTypeFromStoredValue(qint64 raw)
{
    if (raw < 2000 || raw > 2007)
        return std::nullopt;
    return static_cast<Reaction::Type>(raw);
}

QString caseName(Reaction::Type type)
{
    switch (type) {
    case Reaction::Type::love:
        return QStringLiteral("love");
    case Reaction::Type::like:
        return QStringLiteral("like");
    case Reaction::Type::dislike:
        return QStringLiteral("dislike");
    case Reaction::Type::laugh:
        return QStringLiteral("laugh");
    case Reaction::Type::emphasize:
        return QStringLiteral("emphasize");
    case Reaction::Type::question:
        return QStringLiteral("question");
    case Reaction::Type::emoji:
        return QStringLiteral("emoji");
    case Reaction::Type::sticker:
        return QStringLiteral("sticker");
    }
    return {};
}

QString Reaction::symbol() const
{
    switch (type) {
    case Type::love:
        return QStringLiteral("\u2764\uFE0F");
    case Type::like:
        return QString::fromUcs4(U"\U0001F44D");
    case Type::dislike:
        return QString::fromUcs4(U"\U0001F44E");
    case Type::laugh:
        return QString::fromUcs4(U"\U0001F602");
    case Type::emphasize:
        return QStringLiteral("\u203C\uFE0F");
    case Type::question:
        return QStringLiteral("\u2753");
    case Type::emoji:
        return emoji.isEmpty() ? QStringLiteral("an emoji") : emoji;
    case Type::sticker:
        return QStringLiteral("a sticker");
    }
    return {};
}

} // namespace quorlin
