#include "app/recordvalues.h"

namespace quorlin {

QVariantMap toVariantMap(const DeviceInfo &device)
{
    return {
        {QStringLiteral("udid"), device.udid},
        {QStringLiteral("deviceName"), device.deviceName},
        {QStringLiteral("productType"), device.productType},
        {QStringLiteral("iosVersion"), device.iosVersion},
        {QStringLiteral("isPaired"), device.isPaired},
    };
}

QVariantMap toVariantMap(const BackupInfo &backup)
{
    return {
        {QStringLiteral("udid"), backup.udid},
        {QStringLiteral("deviceName"), backup.deviceName},
        {QStringLiteral("productType"), backup.productType},
        {QStringLiteral("iosVersion"), backup.iosVersion},
        {QStringLiteral("backupDate"), backup.backupDate},
        {QStringLiteral("sizeBytes"), backup.sizeBytes},
        {QStringLiteral("isEncrypted"), backup.isEncrypted},
        {QStringLiteral("location"), backup.location},
        {QStringLiteral("source"), toStoredValue(backup.source)},
        {QStringLiteral("isDamaged"), backup.isDamaged},
        {QStringLiteral("isReadOnly"), backup.source != BackupInfo::Source::appManaged},
        {QStringLiteral("label"), backup.displayLabel()},
    };
}

QVariantMap toVariantMap(const ChatSummary &summary)
{
    QVariantMap map{
        {QStringLiteral("id"), summary.id},
        {QStringLiteral("guid"), summary.guid},
        {QStringLiteral("chatIdentifier"), summary.chatIdentifier},
        {QStringLiteral("messageCount"), summary.messageCount},
        {QStringLiteral("attachmentCount"), summary.attachmentCount},
        {QStringLiteral("participants"), summary.participants},
        {QStringLiteral("title"), summary.title()},
    };
    QVariantList chatIds;
    for (const qint64 chatId : summary.chatIds)
        chatIds.append(chatId);
    map.insert(QStringLiteral("chatIds"), chatIds);
    const auto putText = [&map](const char *key, const std::optional<QString> &value) {
        if (value)
            map.insert(QLatin1String(key), *value);
    };
    putText("displayName", summary.displayName);
    putText("roomName", summary.roomName);
    putText("serviceName", summary.serviceName);
    putText("lastMessagePreview", summary.lastMessagePreview);
    if (summary.firstMessageDate)
        map.insert(QStringLiteral("firstMessageDate"), *summary.firstMessageDate);
    if (summary.lastMessageDate)
        map.insert(QStringLiteral("lastMessageDate"), *summary.lastMessageDate);
    return map;
}

} // namespace quorlin
