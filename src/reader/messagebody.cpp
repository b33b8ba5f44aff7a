#include "reader/messagebody.h"

#include "reader/keyedarchive.h"
#include "reader/linkdetector.h"
#include "reader/typedstream.h"

#include <QUrl>

namespace quorlin {

QString bodyText(const std::optional<QString> &text, const std::optional<QByteArray> &attributedBody)
{
    if (text && !text->isEmpty())
        return *text;
    if (!attributedBody || attributedBody->isEmpty())
        return {};
    return decodeAttributedBody(*attributedBody);
}

namespace {

// A body larger than this is decoded only up to it: a hostile row must not cost many times its
// own size in memory, and no real message comes near it.
constexpr qsizetype maxBodyBytes = 4 * 1024 * 1024;

} // namespace

QString decodeAttributedBody(const QByteArray &bytes)
{
    // The size check comes first: the keyed-archive parser copies the whole blob several times.
    if (bytes.size() > maxBodyBytes)
        return scanTypedStreamString(bytes, maxBodyBytes);
    if (const std::optional<QString> text = keyedArchiveAttributedString(bytes))
        return *text;
    return scanTypedStreamString(bytes);
}

std::optional<QString> extractLinkURL(const std::optional<QByteArray> &payload)
{
    if (!payload || payload->isEmpty())
        return std::nullopt;
    // A real payload is a keyed archive whose strings sit back to back with length bytes between
    // them, so its metadata, not a scan, says where the address starts and ends.
    for (const QString &address : keyedArchiveLinkURLs(*payload)) {
        const QUrl url(address);
        const QString scheme = url.scheme().toLower();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && url.isValid() &&
            !url.host().isEmpty() && address.startsWith(scheme, Qt::CaseInsensitive) &&
            QStringView(address).mid(scheme.size()).startsWith(QLatin1String("://")))
            return scheme + address.mid(scheme.size()); // "HTTPS://" reads as "https://"
    }
    return scanLinkURL(*payload);
}

std::optional<QString> scanLinkURL(const QByteArray &payload)
{
    // Only printable ASCII runs can hold an address. A scheme directly after a character that could
    // belong to a scheme (a letter, digit, "+", "-" or ".", often a length byte) is set apart, so that
    // character never joins or breaks it.
    QString text;
    text.reserve(payload.size() + 16);
    static const QLatin1String schemes[] = {QLatin1String("https://"), QLatin1String("http://")};
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const auto byte = static_cast<quint8>(payload.at(i));
        const bool printable = byte >= 0x20 && byte <= 0x7E;
        if (printable && !text.isEmpty()) {
            const QChar previous = text.back();
            const bool joins =
                previous.isLetterOrNumber() || previous == u'+' || previous == u'-' || previous == u'.';
            if (joins) {
                const QByteArrayView rest = QByteArrayView(payload).sliced(i);
                for (const QLatin1String scheme : schemes) {
                    if (rest.size() >= scheme.size() &&
                        QLatin1String(rest.data(), scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0) {
                        text.append(u' ');
                        break;
                    }
                }
            }
        }
        text.append(printable ? QChar(byte) : QChar(u' '));
    }
    for (const DetectedLink &link : detectLinks(text)) {
        if (link.scheme == u"http" || link.scheme == u"https")
            return link.url;
    }
    return std::nullopt;
}

} // namespace quorlin
