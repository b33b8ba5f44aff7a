#include "support/safefile.h"
#include "common/testregistration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorlin;

// Reading out of an untrusted folder: only regular files beneath its root, never through a link.
class TestSafeFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_root;

    void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void initTestCase()
    {
        m_root = m_dir.filePath(QStringLiteral("root"));
        write(m_root + QStringLiteral("/ab/abcdef"), "stored");
        write(m_dir.filePath(QStringLiteral("outside/abcdef")), "outside");
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("outside/abcdef")),
                            m_root + QStringLiteral("/ab/link")));
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("outside")), m_root + QStringLiteral("/cd")));
        QDir().mkpath(m_root + QStringLiteral("/folder"));
        QCOMPARE(::mkfifo(QFile::encodeName(m_root + QStringLiteral("/ab/fifo")).constData(), 0644), 0);
    }

    void readsOnlyRegularFilesBeneathTheRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome"); // the bytes, "missing", or "refused"
        QTest::newRow("relative") << QStringLiteral("ab/abcdef") << QStringLiteral("stored");
        QTest::newRow("absolute beneath")
            << m_root + QStringLiteral("/ab/abcdef") << QStringLiteral("stored");
        QTest::newRow("absolute, doubled slashes")
            << m_root + QStringLiteral("//ab//abcdef") << QStringLiteral("stored");
        QTest::newRow("missing file") << QStringLiteral("ab/nothing") << QStringLiteral("missing");
        QTest::newRow("missing folder") << QStringLiteral("zz/abcdef") << QStringLiteral("missing");
        QTest::newRow("link as the file") << QStringLiteral("ab/link") << QStringLiteral("refused");
        QTest::newRow("link as a folder") << QStringLiteral("cd/abcdef") << QStringLiteral("refused");
        QTest::newRow("FIFO") << QStringLiteral("ab/fifo") << QStringLiteral("refused");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("refused");
        QTest::newRow("parent step") << QStringLiteral("ab/../../outside/abcdef")
                                     << QStringLiteral("refused");
        QTest::newRow("absolute outside")
            << m_dir.filePath(QStringLiteral("outside/abcdef")) << QStringLiteral("refused");
        QTest::newRow("the root itself") << QString() << QStringLiteral("refused");
    }
    void readsOnlyRegularFilesBeneathTheRoot()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        try {
            const std::optional<QByteArray> bytes = readSnapshotFile(m_root, path);
            QCOMPARE(bytes ? QString::fromUtf8(*bytes) : QStringLiteral("missing"), outcome);
        } catch (const FileSystemError &error) {
            QCOMPARE(QStringLiteral("refused"), outcome);
            QVERIFY(error.description().contains(path.isEmpty() ? m_root : QFileInfo(path).fileName()));
        }
    }

    void readsTheTail()
    {
        write(m_root + QStringLiteral("/log"), "0123456789");
        QCOMPARE(readSnapshotFile(m_root, QStringLiteral("log"), 4, true), std::optional<QByteArray>("6789"));
        QCOMPARE(readSnapshotFile(m_root, QStringLiteral("log"), 4, false),
                 std::optional<QByteArray>("0123"));
        QCOMPARE(readSnapshotFile(m_root, QStringLiteral("log"), 10, true),
                 std::optional<QByteArray>("0123456789"));
    }

    void copyReplacesAndLeavesNoPartialFile()
    {
        const QString target = m_dir.filePath(QStringLiteral("copies/copy"));
        QDir().mkpath(QFileInfo(target).absolutePath());
        write(target, "older content that is longer");
        copySnapshotFile(m_root, QStringLiteral("ab/abcdef"), target);
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("stored"));
        QVERIFY_THROWS_EXCEPTION(FileSystemError,
                                 copySnapshotFile(m_root, QStringLiteral("ab/fifo"), target));
        QVERIFY_THROWS_EXCEPTION(FileSystemError,
                                 copySnapshotFile(m_root, QStringLiteral("ab/none"), target));
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files),
                 QStringList{QStringLiteral("copy")});
    }

    void readRegularFileRefusesLinksFifosAndSize()
    {
        const QString file = m_root + QStringLiteral("/ab/abcdef");
        QCOMPARE(readRegularFile(file, 6), std::optional<QByteArray>("stored"));
        QCOMPARE(readRegularFile(file, 5), std::nullopt);
        QCOMPARE(readRegularFile(m_root + QStringLiteral("/ab/link"), 100), std::nullopt);
        QCOMPARE(readRegularFile(m_root + QStringLiteral("/ab/fifo"), 100), std::nullopt);
        QCOMPARE(readRegularFile(m_root + QStringLiteral("/folder"), 100), std::nullopt);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
