#include "device/phonestorage.h"

#include <QStringList>

namespace quorlin {

namespace {

std::optional<qint64> figure(const QString &output, QLatin1String key)
{
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).trimmed() != key)
            continue;
        bool ok = false;
        const qint64 value = line.mid(colon + 1).trimmed().toLongLong(&ok);
        if (ok && value >= 0)
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QStringList diskUsageQuery(const QString &udid)
{
    return {QStringLiteral("-u"), udid, QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage")};
}

std::optional<qint64> phoneUsedBytes(const QString &diskUsageOutput)
{
    const auto capacity = figure(diskUsageOutput, QLatin1String("TotalDataCapacity"));
    const auto available = figure(diskUsageOutput, QLatin1String("TotalDataAvailable"));
    if (!capacity || !available || *available > *capacity)
        return std::nullopt;
    return *capacity - *available;
}

} // namespace quorlin
