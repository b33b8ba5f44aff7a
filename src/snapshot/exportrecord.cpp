#include "snapshot/exportrecord.h"

#include "support/logging.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorlin {

namespace {

constexpr int recordVersion = 1;
constexpr qint64 maximumRecordBytes = 64 * 1024 * 1024;

// Only a name directly inside the folder: the record may have been edited by anyone.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QJsonValue dateValue(const std::optional<QDateTime> &date)
{
    return date ? QJsonValue(date->toMSecsSinceEpoch()) : QJsonValue();
}

std::optional<QDateTime> dateFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), QTimeZone::utc());
}

} // namespace

QString ExportRecord::fileName()
{
    return QStringLiteral(".quorlin-export.json");
}

ExportRecord ExportRecord::load(const QString &folder)
{
    ExportRecord record;
    QFile file(QDir(folder).filePath(fileName()));
    if (!file.exists())
        return record;
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumRecordBytes) {
        qCWarning(lcExport).noquote()
            << QStringLiteral("Export record unreadable, ignored: ") + file.fileName();
        return record;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcExport).noquote() << QStringLiteral("Export record damaged, ignored: ") + file.fileName();
        return record;
    }
    const QJsonObject root = document.object();
    record.phone = root.value(QStringLiteral("phone")).toString();
    record.editedUpTo = root.value(QStringLiteral("editedUpTo")).toString().toLongLong();
    const QJsonArray conversations = root.value(QStringLiteral("conversations")).toArray();
    for (const QJsonValue &value : conversations) {
        const QJsonObject object = value.toObject();
        const QString key = object.value(QStringLiteral("id")).toString();
        ExportRecordEntry entry;
        entry.title = object.value(QStringLiteral("title")).toString();
        entry.name = object.value(QStringLiteral("name")).toString();
        entry.file = object.value(QStringLiteral("file")).toString();
        entry.fingerprint = object.value(QStringLiteral("fingerprint")).toString();
        entry.messages = qint64(object.value(QStringLiteral("messages")).toDouble());
        entry.attachments = qint64(object.value(QStringLiteral("attachments")).toDouble());
        entry.missingAttachments = object.value(QStringLiteral("missingAttachments")).toInt();
        entry.firstDate = dateFrom(object.value(QStringLiteral("firstDate")));
        entry.lastDate = dateFrom(object.value(QStringLiteral("lastDate")));
        if (key.isEmpty() || !isPlainName(entry.name) || !isPlainName(entry.file)) {
            qCWarning(lcExport).noquote() << QStringLiteral("Export record entry ignored: ") + key;
            continue;
        }
        record.entries.insert(key, entry);
    }
    return record;
}

void ExportRecord::save(const QString &folder) const
{
    QJsonArray conversations;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const ExportRecordEntry &entry = it.value();
        conversations.append(QJsonObject{
            {QStringLiteral("id"), it.key()},
            {QStringLiteral("title"), entry.title},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("file"), entry.file},
            {QStringLiteral("fingerprint"), entry.fingerprint},
            {QStringLiteral("messages"), double(entry.messages)},
            {QStringLiteral("attachments"), double(entry.attachments)},
            {QStringLiteral("missingAttachments"), entry.missingAttachments},
            {QStringLiteral("firstDate"), dateValue(entry.firstDate)},
            {QStringLiteral("lastDate"), dateValue(entry.lastDate)},
        });
    }
    const QJsonObject root{{QStringLiteral("version"), recordVersion},
                           {QStringLiteral("phone"), phone},
                           // As text: a nanosecond date does not fit a JSON number exactly.
                           {QStringLiteral("editedUpTo"), QString::number(editedUpTo)},
                           {QStringLiteral("conversations"), conversations}};
    QSaveFile file(QDir(folder).filePath(fileName()));
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(file.errorString());
    file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    if (!file.commit())
        throw FileSystemError(file.errorString());
}

} // namespace quorlin
