#pragma once

#include "support/fixtures.h"
#include "support/supportfolders.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <functional>

namespace quorlin::testing {

// A private home for one test program: data, cache and settings folders in a temporary folder.
class TemporaryHome {
public:
    TemporaryHome()
    {
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("config")));
        ensureSupportFolders();
    }
    [[nodiscard]] QString path() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
};

// A snapshot in the backups folder as the backup run leaves it: backups / udid / date-named folder.
// Its sms.db holds one conversation per title, each with one message.
inline QString makeSnapshot(const QString &udid, const QString &deviceName, const QDateTime &date,
                            const QStringList &chatTitles,
                            const std::function<void(SnapshotBuilder &)> &configure = {})
{
    const QString folder = backupsFolder() + QLatin1Char('/') + udid + QLatin1Char('/') +
                           date.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    SnapshotBuilder builder(folder);
    DeviceValues device;
    device.udid = udid;
    device.deviceName = deviceName;
    device.lastBackupDate = date;
    builder.setDevice(device);
    int n = 0;
    for (const QString &title : chatTitles) {
        ++n;
        const QString handle = QStringLiteral("+1555010%1").arg(n);
        const qint64 handleId = builder.sms().addHandle(handle);
        sample::ChatRow chat;
        chat.guid = QStringLiteral("iMessage;-;") + handle;
        chat.chatIdentifier = handle;
        chat.displayName = title;
        chat.handleIds = {handleId};
        const qint64 chatId = builder.sms().addChat(chat);
        sample::MessageRow message;
        message.guid = QStringLiteral("msg-%1-%2").arg(title).arg(n);
        message.text = QStringLiteral("hello from ") + title;
        message.date = sample::SmsDatabaseBuilder::appleNanoseconds(date.addSecs(-3600 * n));
        message.handleId = handleId;
        message.chatIds = {chatId};
        builder.sms().addMessage(message);
    }
    if (configure)
        configure(builder);
    builder.write();
    return folder;
}

// Lets finished background work reach the main thread.
inline void drainBackgroundWork()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
}

} // namespace quorlin::testing
