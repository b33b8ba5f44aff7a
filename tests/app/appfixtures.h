#pragma once

#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "support/supportfolders.h"

#include <QDateTime>
#include <QDir>
#include <QSemaphore>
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
                            const std::function<void(sample::SnapshotBuilder &)> &configure = {})
{
    const QString folder = backupsFolder() + QLatin1Char('/') + udid + QLatin1Char('/') +
                           date.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    sample::SnapshotBuilder builder(folder);
    sample::DeviceValues device;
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

// Holds back the thread pool: while it is closed, background work queues up instead of running,
// so a test can supersede work that has certainly not finished yet.
class PoolGate {
public:
    PoolGate() : m_previousMaximum(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_gate.acquire(); });
    }
    ~PoolGate()
    {
        open();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_previousMaximum);
    }
    void open()
    {
        if (!m_opened) {
            m_opened = true;
            m_gate.release();
        }
    }

private:
    QSemaphore m_gate;
    bool m_opened = false;
    int m_previousMaximum;
};

// Lets finished background work reach the main thread.
inline void drainBackgroundWork()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
        QTest::qWait(5);
}

} // namespace quorlin::testing
