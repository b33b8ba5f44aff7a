/*
 * Builds and sends feedback. makeRequest fills in the app and system versions and, when a snapshot
 * is given, the tail of its backup.log. send posts the request's JSON to /feedback and decodes the
 * reply with Response::fromJson.
 */
#include "service/feedbackservice.h"

#include "support/safefile.h"

#include <QFile>
#include <QSysInfo>

namespace quorlin {

QJsonObject FeedbackService::Request::toJson() const
{
    QJsonObject object{
        {QStringLiteral("email"), email},
        {QStringLiteral("message"), message},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("os_version"), osVersion},
        {QStringLiteral("platform"), platform},
    };
    // The log goes only as a pair; if either part is absent, both keys are left out.
    if (logFilename && logContentBase64) {
        object.insert(QStringLiteral("log_filename"), *logFilename);
        object.insert(QStringLiteral("log_content_b64"), *logContentBase64);
    }
    return object;
}

FeedbackService::Response FeedbackService::Response::fromJson(const QJsonObject &object)
{
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    // A null "ok" is not undefined, so it fails the Boolean check instead.
    if (ok.isUndefined())
        throw APIError::decoding(QStringLiteral("The reply has no value for the key \"ok\"."));
    if (!ok.isBool())
        throw APIError::decoding(QStringLiteral("The value for the key \"ok\" is not a Boolean."));
    return Response{ok.toBool()};
}

QString FeedbackService::appVersion()
{
    // Built once from the build-time macros and reused on later calls.
    static const QString version =
        QStringLiteral("%1 (%2)").arg(QStringLiteral(QUORLIN_VERSION), QStringLiteral(QUORLIN_BUILD_NUMBER));
    return version;
}

QString FeedbackService::logFilename(const BackupInfo &backup)
{
    QString deviceName = backup.deviceName;
    // Only spaces are replaced; other characters in the device name are kept.
    deviceName.replace(QLatin1Char(' '), QLatin1Char('_'));
    // The date is formatted in local time, not UTC.
    return QStringLiteral("backup-") + deviceName + QLatin1Char('-') +
           backup.backupDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".log");
}

FeedbackService::Request FeedbackService::makeRequest(const QString &email, const QString &message,
                                                      const std::optional<BackupInfo> &backup)
{
    Request request;
    request.email = email;
    request.message = message;
    request.appVersion = appVersion();
    request.osVersion = QSysInfo::prettyProductName();
    if (backup) {
        // Only the tail is sent: the end of a log says why a backup failed. Only a regular file
        // inside the snapshot: a link there would upload whatever it points at.
        const std::optional<QByteArray> bytes =
            readSnapshotFile(backup->location, QStringLiteral("backup.log"), maxLogBytes, true);
        // When no bytes come back, the request goes without a log.
        if (bytes) {
            request.logFilename = logFilename(*backup);
            request.logContentBase64 = QString::fromLatin1(bytes->toBase64());
        }
    }
    return request;
}

QCoro::Task<FeedbackService::Response> FeedbackService::send(QString email, QString message,
                                                             std::optional<BackupInfo> backup)
{
    // The request, log included, is built before anything is sent, so a failure reading the log
    // ends send with no request made.
    const Request request = makeRequest(email, message, backup);
    co_return co_await m_client.post<Response>(QStringLiteral("/feedback"), request.toJson());
}

} // namespace quorlin
