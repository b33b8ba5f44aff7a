/*
 * Checks a JSON feed for a newer version. start() enables checking and runs one check when
 * automatic checks are on. Each check is a coroutine that clears canCheckForUpdates while the
 * request runs, restores it when the reply is handled, and then reports through one of
 * updateAvailable, noUpdateAvailable or checkFailed.
 */
#include "app/updater.h"

#include "support/flowguard.h"

#include <QCoroNetworkReply>
#include <QPointer>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QVersionNumber>

namespace quorlin {

Updater::Updater(QUrl feedUrl, QObject *parent) : QObject(parent), m_feedUrl(std::move(feedUrl))
{
    // This is thirty seconds in milliseconds; a stalled transfer ends with an error instead of
    // leaving checking disabled.
    m_network.setTransferTimeout(30000);
}

void Updater::start()
{
    // Only the first call has any effect, so a second start() never runs a second automatic check.
    if (m_started)
        return;
    m_started = true;
    setCanCheck(true);
    if (m_automatic)
        checkForUpdates();
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (m_automatic == enabled)
        return;
    m_automatic = enabled;
    emit automaticallyChecksForUpdatesChanged();
}

void Updater::setCanCheck(bool value)
{
    if (m_canCheck == value)
        return;
    m_canCheck = value;
    emit canCheckForUpdatesChanged();
}

bool Updater::isNewerVersion(const QString &candidate, const QString &current)
{
    // Segments compare as numbers, so "1.10" is newer than "1.9".
    return QVersionNumber::fromString(candidate) > QVersionNumber::fromString(current);
}

QCoro::Task<> Updater::checkTask()
{
    if (!m_canCheck)
        co_return;
    setCanCheck(false); // one check at a time
    FlowGuard<Updater> guard(this);
    QPointer<QNetworkReply> reply = m_network.get(QNetworkRequest(m_feedUrl));
    // The manager's transfer timeout bounds the wait; no await here has one of its own.
    auto awaitable = qCoro(reply.data());
    auto finished = awaitable.waitForFinished();
    co_await finished;
    // The QPointer becomes null if the reply was destroyed during the wait, so it is tested before
    // use.
    if (!guard || !reply)
        co_return;
    reply->deleteLater();
    setCanCheck(true);
    if (reply->error() != QNetworkReply::NoError) {
        emit checkFailed(reply->errorString());
        co_return;
    }
    // A body that is not JSON, or lacks "version", yields an empty string and ends in checkFailed
    // below.
    const QJsonObject feed = QJsonDocument::fromJson(reply->readAll()).object();
    const QString version = feed.value(QStringLiteral("version")).toString();
    if (version.isEmpty()) {
        emit checkFailed(QStringLiteral("The update feed could not be read."));
        co_return;
    }
    if (isNewerVersion(version, QStringLiteral(QUORLIN_VERSION)))
        emit updateAvailable(version, QUrl(feed.value(QStringLiteral("url")).toString()));
    else
        emit noUpdateAvailable();
}

} // namespace quorlin
