#include "model/attachment.h"

#include "model/storedvalues.h"

namespace quorlin {

namespace {
constexpr StoredValueTable<Attachment::Kind, 6> kindNames{{
    {Attachment::Kind::image, "image"},
    {Attachment::Kind::video, "video"},
    {Attachment::Kind::audio, "audio"},
    {Attachment::Kind::sticker, "sticker"},
    {Attachment::Kind::link, "link"},
    {Attachment::Kind::other, "other"},
}};
} // namespace

QString toStoredValue(Attachment::Kind kind)
{
    return storedValueOf(kindNames, kind);
}

std::optional<Attachment::Kind> kindFromStoredValue(const QString &raw)
{
    return caseFromStoredValue(kindNames, raw);
}

Attachment::Kind kindForMimeType(const QString &mimeType)
{
    const QString lower = mimeType.toLower();
    if (lower.startsWith(QLatin1String("image/")))
        return lower.contains(QLatin1String("sticker")) ? Attachment::Kind::sticker : Attachment::Kind::image;
    if (lower.startsWith(QLatin1String("video/")))
        return Attachment::Kind::video;
    if (lower.startsWith(QLatin1String("audio/")))
        return Attachment::Kind::audio;
    return Attachment::Kind::other;
}

} // namespace quorlin

namespace quorlin {

QString genmojiName(const Attachment &attachment)
{
    const QString description = attachment.genmojiDescription.value_or(QString()).trimmed();
    return description.isEmpty() ? QStringLiteral("Genmoji") : description;
}

QString genmojiLabel(const Attachment &attachment)
{
    const QString description = attachment.genmojiDescription.value_or(QString()).trimmed();
    return description.isEmpty() ? QStringLiteral("[Genmoji]")
                                 : QStringLiteral("[Genmoji: ") + description + QLatin1Char(']');
}

} // namespace quorlin
