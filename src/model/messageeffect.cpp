#include "model/messageeffect.h"

#include <array>
#include <utility>

namespace quorlin {

namespace {

constexpr const char *invisibleInk = "com.apple.MobileSMS.expressivesend.invisibleink";

// Bubble effects are named "expressivesend", screen effects "effect".
constexpr std::array<std::pair<const char *, const char *>, 13> effectLabels{{
    {"com.apple.MobileSMS.expressivesend.impact", "Sent with Slam"},
    {"com.apple.MobileSMS.expressivesend.loud", "Sent with Loud Effect"},
    {"com.apple.MobileSMS.expressivesend.gentle", "Sent with Gentle Effect"},
    {invisibleInk, "Sent with Invisible Ink"},
    {"com.apple.messages.effect.CKConfettiEffect", "Sent with Confetti"},
    {"com.apple.messages.effect.CKHappyBirthdayEffect", "Sent with Balloons"},
    {"com.apple.messages.effect.CKFireworksEffect", "Sent with Fireworks"},
    {"com.apple.messages.effect.CKLasersEffect", "Sent with Lasers"},
    {"com.apple.messages.effect.CKHeartEffect", "Sent with Love"},
    {"com.apple.messages.effect.CKSpotlightEffect", "Sent with Spotlight"},
    {"com.apple.messages.effect.CKEchoEffect", "Sent with Echo"},
    {"com.apple.messages.effect.CKShootingStarEffect", "Sent with Shooting Star"},
    {"com.apple.messages.effect.CKSparklesEffect", "Sent with Celebration"},
}};

} // namespace

QString sendEffectLabel(const QString &identifier)
{
    for (const auto &[known, label] : effectLabels) {
        if (identifier == QLatin1String(known))
            return QString::fromLatin1(label);
    }
    return QStringLiteral("Sent with an effect");
}

bool isInvisibleInk(const QString &identifier)
{
    return identifier == QLatin1String(invisibleInk);
}

} // namespace quorlin
