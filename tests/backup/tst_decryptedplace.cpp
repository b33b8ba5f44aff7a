/*
 * Tests where decrypted plaintext is placed. decryptedFilesRoot chooses a folder in the desktop
 * runtime folder when that folder is private and has room, and the cache folder otherwise;
 * decryptedFilesFolder hands out session folders under that root; removeDecryptedFiles clears
 * sessions from both places. A FreeSpaceProbe is injected so free space can be set per row. init
 * and cleanup reset XDG_CACHE_HOME, XDG_RUNTIME_DIR and the working folder around each test so
 * that no row leaks into another.
 */
#include "backup/decryptedfiles.h"
#include "support/freespace.h"
#include "common/scratchfiles.h"
#include "support/supportfolders.h"
#include "common/testregistration.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorlin;

namespace {

// One mebibyte, the unit used by the free-space and size rows.
constexpr qint64 placeMiB = 1024 * 1024;

// A leftover session folder holding plaintext, as a program that was killed leaves it.
void writeLeftoverSession(const QString &folder)
{
    // Root is the quorlin-decrypted folder above the session. Both are made private like real
    // sessions and hold plaintext plus an empty .lock that no program holds.
    const QString root = QFileInfo(folder).path();
    QVERIFY(QDir().mkpath(QFileInfo(root).path()));
    QVERIFY(makePrivateFolder(root));
    QVERIFY(makePrivateFolder(folder));
    quorlin::testing::writeBytes(folder + QStringLiteral("/sms.db"), "secret");
    quorlin::testing::writeBytes(folder + QStringLiteral("/.lock"), QByteArray());
}

} // namespace

class TestDecryptedPlace : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_cacheHome;
    std::unique_ptr<QTemporaryDir> m_runtime; // made 0700, as the desktop session makes its own
    const QString m_startFolder = QDir::currentPath();

    QString runtimeRoot() const { return m_runtime->path() + QStringLiteral("/quorlin-decrypted"); }
    QString cacheRoot() const { return cacheFolder() + QStringLiteral("/decrypted"); }

private slots:
    void init()
    {
        m_cacheHome = std::make_unique<QTemporaryDir>();
        m_runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", m_cacheHome->path().toUtf8());
        // Left unset by default, so only the tests that want a runtime folder set one.
        qunsetenv("XDG_RUNTIME_DIR");
    }
    void cleanup()
    {
        removeDecryptedFiles();
        qunsetenv("XDG_RUNTIME_DIR");
        // The relative row changes the working folder, and restoring it keeps later tests'
        // relative paths unaffected.
        QDir::setCurrent(m_startFolder);
    }

    void runtimeFolderOnlyWhenPrivateWithRoom_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("free"); // negative: the probe cannot tell
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("inRuntime");
        // The boundary rows show the rule that free space must still cover the reserve once the
        // file is written. With bytes of 10 MiB, free space of the reserve plus 10 MiB is
        // accepted, and one byte less falls back to the cache.
        const qint64 reserve = runtimeFolderReserve;
        QTest::newRow("private, ample room") << "private" << 1024 * placeMiB << 10 * placeMiB << true;
        QTest::newRow("private, the reserve left exactly")
            << "private" << reserve + 10 * placeMiB << 10 * placeMiB << true;
        QTest::newRow("private, one byte short")
            << "private" << reserve + 10 * placeMiB - 1 << 10 * placeMiB << false;
        QTest::newRow("private, nearly full") << "private" << placeMiB << qint64(0) << false;
        QTest::newRow("private, free space unknown") << "private" << qint64(-1) << qint64(0) << false;
        // Each of these rows makes the runtime value fail one check: unset, absent, a plain file,
        // a folder others may enter through 0755, a symlink to a private folder, or a relative
        // path to a private folder.
        QTest::newRow("not set") << "unset" << 1024 * placeMiB << qint64(0) << false;
        QTest::newRow("missing") << "missing" << 1024 * placeMiB << qint64(0) << false;
        QTest::newRow("a file") << "file" << 1024 * placeMiB << qint64(0) << false;
        QTest::newRow("others may enter") << "shared" << 1024 * placeMiB << qint64(0) << false;
        QTest::newRow("a link to a private folder") << "link" << 1024 * placeMiB << qint64(0) << false;
        QTest::newRow("relative") << "relative" << 1024 * placeMiB << qint64(0) << false;
    }
    void runtimeFolderOnlyWhenPrivateWithRoom()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, free);
        QFETCH(qint64, bytes);
        QFETCH(bool, inRuntime);
        QString runtime = m_runtime->path();
        if (kind == QLatin1String("unset")) {
            runtime.clear();
        } else if (kind == QLatin1String("missing")) {
            runtime = m_runtime->filePath(QStringLiteral("gone"));
        } else if (kind == QLatin1String("file")) {
            runtime = m_runtime->filePath(QStringLiteral("file"));
            quorlin::testing::writeBytes(runtime, "x");
        } else if (kind == QLatin1String("shared")) {
            runtime = m_runtime->filePath(QStringLiteral("shared"));
            QVERIFY(QDir().mkdir(runtime));
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
        } else if (kind == QLatin1String("link")) {
            runtime = m_runtime->filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(m_runtime->path(), runtime));
        } else if (kind == QLatin1String("relative")) {
            QVERIFY(QDir::setCurrent(m_runtime->path()));
            QVERIFY(QDir().mkdir(QStringLiteral("here")));
            QCOMPARE(::chmod("here", 0700), 0);
            runtime = QStringLiteral("here");
        }
        QStringList asked;
        // The probe records each folder it is asked about and reports free, or nothing for a
        // negative row.
        const FreeSpaceProbe probe = [&](const QString &folder) -> std::optional<qint64> {
            asked << folder;
            return free < 0 ? std::nullopt : std::optional<qint64>(free);
        };
        const QString root = decryptedFilesRoot(bytes, runtime, probe);
        QCOMPARE(root, inRuntime ? runtime + QStringLiteral("/quorlin-decrypted") : cacheRoot());
        // Space is asked of the runtime folder alone, and only once it proved private.
        QCOMPARE(asked, kind == QLatin1String("private") ? QStringList{runtime} : QStringList());
    }

    void plaintextGoesToTheRuntimeFolderUntilItIsShort()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        const std::optional<qint64> free = availableBytes(m_runtime->path());
        // The test needs the reserve plus one mebibyte actually free in the temporary folder;
        // otherwise the small request would fall back to the cache.
        if (!free || *free < runtimeFolderReserve + placeMiB)
            QSKIP("the temporary folder's file system has too little room for this test");
        const QString small = decryptedFilesFolder(placeMiB);
        QVERIFY2(small.startsWith(runtimeRoot() + QStringLiteral("/session-")), qPrintable(small));
        struct stat status {};
        // lstat checks the runtime root itself rather than a link target, and owner-only 0700
        // permissions are expected.
        QCOMPARE(::lstat(QFile::encodeName(runtimeRoot()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        // The same folder for the next file that fits; the cache folder for one that does not.
        QCOMPARE(decryptedFilesFolder(placeMiB), small);
        // Asking for all free bytes leaves no reserve, so that session goes to the cache, while
        // small requests keep returning the first runtime session.
        const QString large = decryptedFilesFolder(*free);
        QVERIFY2(large.startsWith(cacheRoot() + QStringLiteral("/session-")), qPrintable(large));
        QCOMPARE(decryptedFilesFolder(placeMiB), small);

        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(small));
        QVERIFY(!QFileInfo::exists(large));
    }

    void startUpRemovesLeftoversInBothPlaces()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        const QString killedInRuntime = runtimeRoot() + QStringLiteral("/session-killed");
        const QString killedInCache = cacheRoot() + QStringLiteral("/session-killed");
        const QString running = runtimeRoot() + QStringLiteral("/session-running");
        for (const QString &folder : {killedInRuntime, killedInCache, running})
            writeLeftoverSession(folder);
        // An exclusive non-blocking flock on the running session's .lock stands in for another
        // live program. removeDecryptedFiles must skip that session while the lock is held and
        // remove it once the descriptor is closed.
        const int held = ::open(QFile::encodeName(running + QStringLiteral("/.lock")).constData(), O_RDWR);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(killedInRuntime));
        QVERIFY(!QFileInfo::exists(killedInCache));
        QVERIFY(QFileInfo::exists(running + QStringLiteral("/sms.db"))); // another program's, in use
        ::close(held);
        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(running));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestDecryptedPlace)
#include "tst_decryptedplace.moc"
