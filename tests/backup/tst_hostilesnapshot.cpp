/*
 * Plants FIFOs and symbolic links in a written sample snapshot where its stored files belong, then
 * loads through `BackupManifestService` and `AttachmentService`. Attachment extraction, the
 * messages database copy and the index files Manifest.plist, Info.plist and Manifest.db must each
 * refuse the planted entry or skip it, within a time bound. Nothing from `m_secret`, a private
 * file outside every snapshot, may end up in the extraction or cache folders. One test also checks
 * that a normal extracted copy gets ordinary permissions whatever mode the stored file has.
 */
#include "backup/attachmentservice.h"
#include "backup/backupmanifestencryption.h"
#include "backup/backupmanifestservice.h"
#include "backup/propertylistfile.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "support/supportfolders.h"
#include "common/testregistration.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

// A snapshot folder comes from outside: links and FIFOs planted where files belong must neither
// hang a load nor copy anything from outside the snapshot.
class TestHostileSnapshot : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // A file beside the snapshots whose text, "private bytes", must never appear in any copy.
    QString m_secret;
    // Counter giving each data row of `plantedMessagesDatabaseIsRefused` its own snapshot folder.
    int m_snapshots = 0;
    const QString m_photo = QStringLiteral("Library/SMS/Attachments/4f/15/AB12/IMG_0042.jpeg");

    // Stored files sit in a folder named after the first two characters of their file ID, under
    // the full ID.
    static QString storedPath(const QString &snapshot, const QString &domain, const QString &path)
    {
        const QString id = fileIDFor(domain, path);
        return snapshot + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
    }

    // A fresh snapshot whose picture's stored file is replaced by what `plant` makes at its path.
    QString snapshotWith(const QString &name, const std::function<void(const QString &)> &plant)
    {
        // The snapshot holds one plain file; its stored copy is deleted and `plant` creates the
        // hostile entry at the same path.
        const QString folder = m_home.filePath(name);
        SnapshotBuilder snapshot(folder);
        snapshot.addFile(QStringLiteral("MediaDomain"), m_photo, "photo bytes");
        snapshot.write();
        const QString stored = storedPath(folder, QStringLiteral("MediaDomain"), m_photo);
        QFile::remove(stored);
        plant(stored);
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Set once for the whole test case, so the extraction and cache folders resolve inside
        // `m_home`, next to the secret.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        m_secret = m_home.filePath(QStringLiteral("secret.txt"));
        QFile secret(m_secret);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private bytes outside the snapshot");
    }

    // Clears what the previous row extracted, so the scan of the destination only sees this row's
    // output.
    void init() { QDir(extractionFolder()).removeRecursively(); }

    void plantedAttachmentIsNotCopied_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a private file") << QStringLiteral("link");
        QTest::newRow("folder behind a link") << QStringLiteral("linked folder");
    }
    void plantedAttachmentIsNotCopied()
    {
        QFETCH(QString, kind);
        const QString folder = snapshotWith(kind, [&](const QString &stored) {
            if (kind == QLatin1String("fifo")) {
                // Opening a FIFO for reading blocks until a writer appears, so a reader that opens
                // it naively hangs; the timer below catches that.
                QCOMPARE(::mkfifo(QFile::encodeName(stored).constData(), 0644), 0);
            } else if (kind == QLatin1String("link")) {
                QVERIFY(QFile::link(m_secret, stored));
            } else {
                // The two-character folder itself is a link to a folder holding a file of that name.
                const QString shard = QFileInfo(stored).absolutePath();
                const QString elsewhere = m_home.filePath(QStringLiteral("elsewhere"));
                QDir().mkpath(elsewhere);
                QFile::copy(m_secret, elsewhere + QLatin1Char('/') + QFileInfo(stored).fileName());
                QVERIFY(QDir(shard).removeRecursively());
                QVERIFY(QFile::link(elsewhere, shard));
            }
        });
        BackupManifestService manifest(folder);
        manifest.openManifest(std::nullopt);
        const AttachmentService service(manifest, QStringLiteral("iMessage;-;+15550001"));
        Attachment attachment;
        attachment.backupRelativePath = QStringLiteral("~/") + m_photo;
        attachment.originalFilename = QStringLiteral("IMG_0042.jpeg");
        QElapsedTimer timer;
        timer.start();
        // Each planted form must end in `FileSystemError`, and quickly, not in a hang or a copy.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, static_cast<void>(service.extractAttachment(attachment)));
        QVERIFY(timer.elapsed() < 10000);
        // Nothing of the planted file reached the extraction folder (its copy index may be there).
        const QDir destination(service.destinationRoot());
        // The destination may hold other files, so each is checked both by name and by content.
        for (const QString &name : destination.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            QVERIFY2(!name.startsWith(QLatin1String("IMG_0042")), qPrintable(name));
            QFile file(destination.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("private bytes"));
        }
    }

    void copiesArePlainFilesWithOrdinaryModes()
    {
        const QString folder = snapshotWith(QStringLiteral("modes"), [&](const QString &stored) {
            QFile file(stored);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("photo bytes");
            file.close();
            // The stored file gets setuid, setgid and every permission bit, none of which may
            // carry over to the copy.
            QCOMPARE(::chmod(QFile::encodeName(stored).constData(), 06777), 0);
        });
        BackupManifestService manifest(folder);
        manifest.openManifest(std::nullopt);
        const AttachmentService service(manifest, QStringLiteral("iMessage;-;+15550001"));
        Attachment attachment;
        // The path has no `~/` prefix here, unlike in `plantedAttachmentIsNotCopied`.
        attachment.backupRelativePath = m_photo;
        attachment.originalFilename = QStringLiteral("IMG_0042.jpeg");
        const Attachment extracted = service.extractAttachment(attachment);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(extracted.filePath).constData(), &info), 0);
        // `umask` can only be read by setting it, so it is set to 0 and restored at once; the copy
        // must be 0644 minus that mask.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(info.st_mode & 07777, mode_t(0644 & ~mask));
    }

    void plantedMessagesDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("sms.db is a link") << QStringLiteral("Library/SMS/sms.db") << QStringLiteral("link");
        QTest::newRow("sms.db is a FIFO") << QStringLiteral("Library/SMS/sms.db") << QStringLiteral("fifo");
        QTest::newRow("WAL is a link") << QStringLiteral("Library/SMS/sms.db-wal") << QStringLiteral("link");
        QTest::newRow("WAL is a FIFO") << QStringLiteral("Library/SMS/sms.db-wal") << QStringLiteral("fifo");
    }
    void plantedMessagesDatabaseIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString folder = m_home.filePath(QStringLiteral("sms-%1").arg(++m_snapshots));
        SnapshotBuilder snapshot(folder);
        const qint64 handle = snapshot.sms().addHandle(QStringLiteral("+15550001"));
        const qint64 chat = snapshot.sms().addChat(
            {QStringLiteral("iMessage;-;+15550001"), QStringLiteral("+15550001"), {}, {}, {}, {handle}});
        for (int i = 0; i < 2; ++i) {
            MessageRow row;
            row.guid = QStringLiteral("M%1").arg(i);
            row.text = QStringLiteral("message %1").arg(i);
            row.handleId = handle;
            row.chatIds = {chat};
            snapshot.sms().addMessage(row);
        }
        // Makes the snapshot carry an `sms.db-wal` file, so the WAL rows have a stored file to
        // replace; the `QVERIFY` on removal confirms it was written.
        snapshot.setSmsWal(1);
        snapshot.write();
        const QString stored = storedPath(folder, QStringLiteral("HomeDomain"), file);
        QVERIFY(QFile::remove(stored));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(stored).constData(), 0644), 0);
        else
            QVERIFY(QFile::link(m_secret, stored));
        BackupManifestService manifest(folder);
        manifest.openManifest(std::nullopt);
        QElapsedTimer timer;
        timer.start();
        // Refused, or (for a FIFO log, which is no file) read without it; never blocked, never a
        // private file in the cache.
        try {
            const QString copy = manifest.smsDatabasePath();
            // Returning a path is acceptable only for a FIFO in place of the WAL, and then the
            // copy must have no WAL of its own.
            QVERIFY(kind == QLatin1String("fifo") && file.endsWith(QLatin1String("-wal")));
            QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));
        } catch (const QuorlinError &) {
        }
        QVERIFY(timer.elapsed() < 10000);
        // Whatever the outcome, no file in the messages cache may contain the secret's text.
        for (const QString &name : QDir(smsDatabaseCacheFolder()).entryList(QDir::Files)) {
            QFile cached(smsDatabaseCacheFolder() + QLatin1Char('/') + name);
            QVERIFY(cached.open(QIODevice::ReadOnly));
            QVERIFY(!cached.readAll().contains("private bytes"));
        }
    }

    void plantedIndexFilesDoNotBlock()
    {
        const QString folder = m_home.filePath(QStringLiteral("index"));
        SnapshotBuilder snapshot(folder);
        snapshot.setEncrypted(true);
        snapshot.write();
        // All three index files become FIFOs, so each reader below would block if it opened them
        // naively.
        for (const char *name : {"Manifest.plist", "Info.plist", "Manifest.db"}) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            QVERIFY(QFile::remove(path));
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!isBackupEncrypted(folder + QStringLiteral("/Manifest.plist")));
        QVERIFY(!PropertyListFile::readDictionary(folder + QStringLiteral("/Info.plist")));
        BackupManifestService manifest(folder);
        // Only `BackupManifestError` is caught; any other exception propagates and fails the test,
        // as does an open that succeeds.
        try {
            manifest.openManifest(std::nullopt);
            QFAIL("a FIFO opened as Manifest.db");
        } catch (const BackupManifestError &error) {
            QCOMPARE(error.kind(), BackupManifestError::Kind::databaseOpen);
        }
        QVERIFY(timer.elapsed() < 10000);
    }

    void linkedManifestPlistIsNotFollowed()
    {
        const QString folder = m_home.filePath(QStringLiteral("linked-plist"));
        SnapshotBuilder snapshot(folder);
        snapshot.setEncrypted(true);
        snapshot.write();
        const QString plist = folder + QStringLiteral("/Manifest.plist");
        // Read directly first to show the file is valid and encrypted, so the refusal after the
        // swap comes only from the link.
        QVERIFY(isBackupEncrypted(plist));
        const QString moved = m_home.filePath(QStringLiteral("moved.plist"));
        QVERIFY(QFile::rename(plist, moved));
        QVERIFY(QFile::link(moved, plist));
        QVERIFY(!isBackupEncrypted(plist));
    }
};

// The `.moc` include that follows is needed because the `Q_OBJECT` class is declared in this
// `.cpp` file.
QUORLIN_TEST_GUILESS_MAIN(TestHostileSnapshot)
#include "tst_hostilesnapshot.moc"
