#include "support/mediaurl.h"

#include <QByteArray>
#include <QStringList>

namespace quorlin {

namespace {

constexpr auto encoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// Corners larger than this would eat a thumbnail; larger values are refused as malformed.
constexpr int maxCornerRadius = 512;

QString kindName(MediaRequest::Kind kind)
{
    switch (kind) {
    case MediaRequest::Kind::picture:
        return QStringLiteral("picture");
    case MediaRequest::Kind::poster:
        return QStringLiteral("poster");
    case MediaRequest::Kind::preview:
        return QStringLiteral("preview");
    }
    return {};
}

} // namespace

QUrl MediaRequest::url() const
{
    const QString path = QString::fromLatin1(location.toUtf8().toBase64(encoding));
    return QUrl(QStringLiteral("image://%1/%2/%3/%4")
                    .arg(QLatin1String(attachmentProviderName), kindName(kind))
                    .arg(qBound(0, cornerRadius, maxCornerRadius))
                    .arg(path.isEmpty() ? QStringLiteral("-") : path));
}

std::optional<MediaRequest> MediaRequest::fromId(const QString &id)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return std::nullopt;
    MediaRequest request;
    if (parts[0] == QLatin1String("picture"))
        request.kind = Kind::picture;
    else if (parts[0] == QLatin1String("poster"))
        request.kind = Kind::poster;
    else if (parts[0] == QLatin1String("preview"))
        request.kind = Kind::preview;
    else
        return std::nullopt;
    bool ok = false;
    request.cornerRadius = parts[1].toInt(&ok);
    if (!ok || request.cornerRadius < 0 || request.cornerRadius > maxCornerRadius)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                        encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    request.location = QString::fromUtf8(decoded.decoded);
    return request;
}

} // namespace quorlin
