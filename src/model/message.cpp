#include "model/message.h"

#include "model/messageeffect.h"
#include "model/storedvalues.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quorlin {

namespace {
constexpr StoredValueTable<Message::Direction, 3> directionNames{{
    {Message::Direction::in, "in"},
    {Message::Direction::out, "out"},
    {Message::Direction::system, "system"},
}};
constexpr StoredValueTable<Message::ServiceType, 5> serviceNames{{
    {Message::ServiceType::iMessage, "iMessage"},
    {Message::ServiceType::sms, "sms"},
    {Message::ServiceType::unknown, "unknown"},
    {Message::ServiceType::rcs, "rcs"},
    {Message::ServiceType::satellite, "satellite"},
}};
// Balloons this program shows: drawings, handwriting, stickers, audio, link previews and the
// message apps (iMessage extensions, Apple Pay, games) whose messages carry their own text.
constexpr const char *knownBalloons[] = {
    "DigitalTouch", "Handwriting",        "Sticker",
    "Audio",        "URLBalloonProvider", "MSMessageExtensionBalloonPlugin"};

bool isKnownBalloon(const QString &balloon)
{
    return std::any_of(std::begin(knownBalloons), std::end(knownBalloons), [&balloon](const char *fragment) {
        return balloon.contains(QLatin1String(fragment));
    });
}

bool isTapbackCode(qint64 code)
{
    return code >= 2000 && code <= 2007;
}

} // namespace

QList<TextPiece> splitAtGenmoji(const QString &text, const QList<Attachment> &attachments)
{
    QList<TextPiece> pieces;
    QString run;
    qsizetype slot = 0; // the attachment the next replacement character stands for
    for (const QChar c : text) {
        if (c == QChar(0xFFFC) && slot < attachments.size() && isGenmoji(attachments.at(slot))) {
            if (!run.isEmpty())
                pieces.append({std::exchange(run, QString()), nullptr});
            pieces.append({QString(), &attachments.at(slot)});
        } else {
            run += c;
        }
        if (c == QChar(0xFFFC))
            ++slot;
    }
    if (!run.isEmpty())
        pieces.append({run, nullptr});
    const bool hasText = std::any_of(pieces.cbegin(), pieces.cend(),
                                     [](const TextPiece &piece) { return !piece.text.trimmed().isEmpty(); });
    bool separated = !hasText;
    for (qsizetype i = slot; i < attachments.size(); ++i) {
        if (!isGenmoji(attachments.at(i)))
            continue;
        if (!separated)
            pieces.append({QStringLiteral(" "), nullptr});
        separated = true;
        pieces.append({QString(), &attachments.at(i)});
    }
    return pieces;
}

QString withGenmojiLabels(const QString &text, const QList<Attachment> &attachments)
{
    QString result;
    for (const TextPiece &piece : splitAtGenmoji(text, attachments))
        result += piece.genmoji ? genmojiLabel(*piece.genmoji) : piece.text;
    return result;
}

QString Message::kind() const
{
    if (direction == Direction::system || isUnsent)
        return QStringLiteral("system");
    if (associatedMessageType != 0)
        return isTapbackCode(associatedMessageType) ? QStringLiteral("tapback") : QStringLiteral("unknown");
    if (balloonBundleId) {
        if (isPollBalloon(*balloonBundleId))
            return QStringLiteral("poll");
        return isKnownBalloon(*balloonBundleId) ? QStringLiteral("app") : QStringLiteral("unknown");
    }
    // An attachment's place in the text is an object replacement character.
    const QString text = QString(message).remove(QChar(0xFFFC)).trimmed();
    return !attachments.isEmpty() && text.isEmpty() ? QStringLiteral("attachment") : QStringLiteral("text");
}

QString Message::unknownKindIdentifier() const
{
    if (kind() != QLatin1String("unknown"))
        return {};
    if (associatedMessageType != 0)
        return QStringLiteral("associated_message_type %1").arg(associatedMessageType);
    return balloonBundleId.value_or(QString());
}

bool Message::isInvisibleInk() const
{
    return sendEffectId && quorlin::isInvisibleInk(*sendEffectId);
}

QString Message::exportBody() const
{
    if (poll || (balloonBundleId && isPollBalloon(*balloonBundleId)))
        return poll ? poll->title() : QStringLiteral("Poll");
    if (hasGenmoji())
        return withGenmojiLabels(message, attachments);
    // Asked of every message of an export: looks for a visible character without copying the text.
    const bool hasVisibleText =
        std::any_of(message.cbegin(), message.cend(), [](QChar c) { return !c.isSpace(); });
    if (hasVisibleText || !balloonBundleId)
        return message;
    const QString &balloon = *balloonBundleId;
    if (balloon.contains(QLatin1String("DigitalTouch")))
        return QStringLiteral("[Digital Touch]");
    if (balloon.contains(QLatin1String("Handwriting")))
        return QStringLiteral("[Handwritten message]");
    if (balloon.contains(QLatin1String("Sticker")))
        return QStringLiteral("[Sticker]");
    if (balloon.contains(QLatin1String("Audio")))
        return QStringLiteral("[Audio message]");
    return QStringLiteral("[Message attachment]");
}

QString Message::effectLabel() const
{
    return sendEffectId ? sendEffectLabel(*sendEffectId) : QString();
}

QStringList Message::effectNotes() const
{
    QStringList notes = textEffectLabels(formatting);
    if (sendEffectId)
        notes.prepend(sendEffectLabel(*sendEffectId));
    return notes;
}

QString Message::scheduleNote() const
{
    if (wasSentLater)
        return QStringLiteral("Sent later");
    if (!isScheduled)
        return {};
    QStringList when{date.value_or(QString()), time.value_or(QString())};
    when.removeAll(QString());
    return when.isEmpty() ? QStringLiteral("Scheduled")
                          : QStringLiteral("Scheduled for ") + when.join(QLatin1Char(' '));
}

QStringList Message::textNotes() const
{
    QStringList notes = effectNotes();
    if (QString schedule = scheduleNote(); !schedule.isEmpty())
        notes.append(std::move(schedule));
    return notes;
}

QStringList Message::bubbleNotes() const
{
    QStringList notes = effectNotes();
    notes << serviceNote(serviceType) << scheduleNote();
    notes.removeAll(QString());
    return notes;
}

qsizetype Message::fileCount() const
{
    qsizetype count = attachments.size();
    for (const Reaction &reaction : reactions)
        count += reaction.sticker ? 1 : 0;
    return count;
}

const Attachment &Message::file(qsizetype index) const
{
    return const_cast<Message *>(this)->file(index);
}

Attachment &Message::file(qsizetype index)
{
    Q_ASSERT(index >= 0 && index < fileCount());
    if (index < attachments.size())
        return attachments[index];
    index -= attachments.size();
    for (Reaction &reaction : reactions) {
        if (!reaction.sticker)
            continue;
        if (index == 0)
            return *reaction.sticker;
        --index;
    }
    Q_UNREACHABLE();
}

QString toStoredValue(Message::Direction direction)
{
    return storedValueOf(directionNames, direction);
}

std::optional<Message::Direction> directionFromStoredValue(const QString &raw)
{
    return caseFromStoredValue(directionNames, raw);
}

QString toStoredValue(Message::ServiceType service)
{
    return storedValueOf(serviceNames, service);
}

std::optional<Message::ServiceType> serviceTypeFromStoredValue(const QString &raw)
{
    return caseFromStoredValue(serviceNames, raw);
}

Message::ServiceType serviceTypeOfDatabaseValue(QByteArrayView service)
{
    // Compared as bytes: every row has a service, and the names are ASCII.
    if (service.compare("imessage", Qt::CaseInsensitive) == 0)
        return Message::ServiceType::iMessage;
    if (service.compare("rcs", Qt::CaseInsensitive) == 0)
        return Message::ServiceType::rcs;
    if (service.compare("imessagelite", Qt::CaseInsensitive) == 0)
        return Message::ServiceType::satellite;
    return Message::ServiceType::sms;
}

QString serviceNote(Message::ServiceType service)
{
    return service == Message::ServiceType::satellite ? QStringLiteral("via satellite") : QString();
}

} // namespace quorlin
