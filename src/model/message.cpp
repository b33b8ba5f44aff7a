#include "model/message.h"

#include "model/messageeffect.h"
#include "model/storedvalues.h"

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
} // namespace

QString Message::exportBody() const
{
    if (!message.trimmed().isEmpty() || !balloonBundleId)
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

QStringList Message::bubbleNotes() const
{
    QStringList notes{effectLabel(), serviceNote(serviceType), scheduleNote()};
    notes.removeAll(QString());
    return notes;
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
