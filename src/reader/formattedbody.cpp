#include "reader/formattedbody.h"

#include "reader/keyedarchive.h"
#include "reader/typedstreamreader.h"

#include <cmath>
#include <limits>

namespace quorlin {

namespace {

// Larger bodies are only scanned for their text; no formatted message comes near this.
constexpr qsizetype maxFormattedBodyBytes = 4 * 1024 * 1024;
// A handle is an address or a phone number; a longer value is not one.
constexpr qsizetype maxMentionCharacters = 256;

const QLatin1String boldKey("__kIMTextBoldAttributeName");
const QLatin1String italicKey("__kIMTextItalicAttributeName");
const QLatin1String underlineKey("__kIMTextUnderlineAttributeName");
const QLatin1String strikethroughKey("__kIMTextStrikethroughAttributeName");
const QLatin1String effectKey("__kIMTextEffectAttributeName");
const QLatin1String mentionKey("__kIMMentionConfirmedMention");

std::optional<qint64> numberOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    if (value.typeId() == QMetaType::Double) {
        const double real = value.toDouble();
        if (std::isfinite(real) && std::fabs(real) < 1.0e15)
            return qint64(real);
    }
    return std::nullopt;
}

bool isSet(const QVariant &value)
{
    if (const std::optional<qint64> number = numberOf(value))
        return *number != 0;
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

TextRun runOf(const QList<std::pair<QString, QVariant>> &attributes)
{
    TextRun run;
    for (const auto &[key, value] : attributes) {
        if (key == boldKey && isSet(value))
            run.styles |= TextStyle::bold;
        else if (key == italicKey && isSet(value))
            run.styles |= TextStyle::italic;
        else if (key == underlineKey && isSet(value))
            run.styles |= TextStyle::underline;
        else if (key == strikethroughKey && isSet(value))
            run.styles |= TextStyle::strikethrough;
        else if (key == effectKey) {
            const std::optional<qint64> number = numberOf(value);
            if (number && *number != 0)
                run.effect = qint32(std::clamp<qint64>(*number, std::numeric_limits<qint32>::min(),
                                                       std::numeric_limits<qint32>::max()));
        } else if (key == mentionKey && value.typeId() == QMetaType::QString) {
            const QString handle = value.toString().trimmed();
            if (!handle.isEmpty() && handle.size() <= maxMentionCharacters)
                run.mention = handle;
        }
    }
    return run;
}

} // namespace

bool mayCarryFormatting(QByteArrayView bytes)
{
    // Every text attribute's name starts the same way; mentions have their own.
    return bytes.indexOf(QByteArrayView("__kIMText")) >= 0 ||
           bytes.indexOf(QByteArrayView("__kIMMention")) >= 0;
}

QList<TextRun> formattingOfRuns(const ArchivedAttributedString &archived)
{
    QList<TextRun> ranges;
    qint64 start = 0;
    const qint64 size = archived.text.size();
    for (const ArchivedAttributedString::Run &archivedRun : archived.runs) {
        if (archivedRun.length < 0 || start >= size || ranges.size() >= maxFormattingRanges)
            break;
        const qint64 length = std::min(archivedRun.length, size - start);
        TextRun run = runOf(archivedRun.attributes);
        run.start = qint32(start);
        run.length = qint32(length);
        if (run.hasFormatting())
            ranges.append(std::move(run));
        start += length;
    }
    return normalisedRuns(ranges, archived.text);
}

std::optional<FormattedBody> readFormattedBody(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxFormattedBodyBytes)
        return std::nullopt;
    std::optional<ArchivedAttributedString> archived = keyedArchiveAttributedRuns(bytes);
    if (!archived)
        archived = readTypedStreamAttributedString(bytes);
    if (!archived)
        return std::nullopt;
    return FormattedBody{archived->text, formattingOfRuns(*archived)};
}

QList<TextRun> formattingFor(const QString &text, const std::optional<QByteArray> &attributedBody)
{
    if (text.isEmpty() || !attributedBody || !mayCarryFormatting(*attributedBody))
        return {};
    const std::optional<FormattedBody> body = readFormattedBody(*attributedBody);
    if (!body || body->text != text)
        return {};
    return body->formatting;
}

} // namespace quorlin
