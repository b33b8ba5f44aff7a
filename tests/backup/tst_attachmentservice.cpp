/*
 * Exercises AttachmentService, which copies message attachments out of a backup snapshot, located
 * through BackupManifestService, into a per-conversation folder under the extraction folder.
 * initTestCase sets XDG_DATA_HOME and XDG_CACHE_HOME inside a temporary home, builds one shared
 * snapshot and opens its manifest once. The snapshot holds two stored photos with the same file
 * name and one manifest row whose file is never stored. init empties the extraction folder before
 * every test, so numbered names depend only on that test's own copies. The tests cover
 * guid-to-folder naming, numbered copies that stay stable across loads, the plan/copy/apply split
 * for concurrent copies, and how failures surface alone and in batches.
 */
#include "backup/attachmentnaming.h"
#include "backup/attachmentservice.h"
#include "backup/backupcatalogue.h"
#include "backup/backupmanifestservice.h"
#include "common/logcapture.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "export/exportservice.h"
#include "reader/chatsummary.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/snapshotsession.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <cstdio>
#include <unistd.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

using quorlin::testing::readFile;

// Sets only the backup path, original name and MIME type and leaves filePath empty, so an
// extracted result can be compared with the original where only filePath should differ.
Attachment attachmentFor(const QString &path, const QString &name,
                         const QString &mime = QStringLiteral("image/jpeg"))
{
    Attachment attachment;
    attachment.backupRelativePath = path;
    attachment.originalFilename = name;
    attachment.mimeType = mime;
    return attachment;
}

} // namespace

// Tests share m_home, m_snapshot and m_manifest for the whole run; tests that need a different
// snapshot build their own in a local QTemporaryDir.
class AttachmentServiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;
    // m_photo and m_other share the file name IMG_0042.jpeg but live in different directories with
    // different bytes, so together they force a name collision in one destination folder.
    const QString m_photo = QStringLiteral("Library/SMS/Attachments/4f/15/AB12/IMG_0042.jpeg");
    const QString m_other = QStringLiteral("Library/SMS/Attachments/4f/16/CD34/IMG_0042.jpeg");
    // Listed in the manifest by initTestCase but never given any bytes, so lookups succeed while
    // the copy itself fails.
    const QString m_unstored = QStringLiteral("Library/SMS/Attachments/00/00/EF/gone.png");
    // Held by pointer because the snapshot path it needs is only known once initTestCase has run.
    std::unique_ptr<BackupManifestService> m_manifest;

private slots:
    // The environment variables are set before any service is built, so every folder the services
    // derive lands inside m_home.
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        snapshot.addFile(QStringLiteral("MediaDomain"), m_photo, "first photo");
        snapshot.addFile(QStringLiteral("MediaDomain"), m_other, "second photo, other bytes");
        // Adds a manifest row with no stored content, which is what the "stored file missing"
        // failure row and the parallel test rely on.
        snapshot.addManifestRow(fileIDFor(QStringLiteral("MediaDomain"), m_unstored),
                                QStringLiteral("MediaDomain"), m_unstored);
        snapshot.write();
        m_manifest = std::make_unique<BackupManifestService>(m_snapshot);
        m_manifest->openManifest(std::nullopt);
    }

    // Only the extracted copies are removed; the snapshot and the open manifest persist across
    // tests.
    void init() { QDir(extractionFolder()).removeRecursively(); }

    // A guid that is already a usable single path component is kept as is, like the first row.
    // Every other guid becomes a readable form with '/' and NUL turned into '_', then '_' and a
    // hash suffix. Guids containing '_', ".", "..", the empty guid and "/" alone all take the
    // hashed form.
    void destinationFolder_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("iMessage;-;+15550001")
                               << QStringLiteral("iMessage;-;+15550001");
        // Readable part, '_', then the first 16 hex digits of the SHA-256 of the guid's UTF-8
        // bytes; for "a/b/c" that is "a_b_c_" followed by 16 hex digits.
        const auto hashed = [](const QString &readable, const QString &guid) {
            return readable + QLatin1Char('_') +
                   QString::fromLatin1(
                       QCryptographicHash::hash(guid.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
        };
        QTest::newRow("slashes become one level")
            << QStringLiteral("a/b/c") << hashed(QStringLiteral("a_b_c"), QStringLiteral("a/b/c"));
        QTest::newRow("underscore") << QStringLiteral("a_b")
                                    << hashed(QStringLiteral("a_b"), QStringLiteral("a_b"));
        QTest::newRow("dot") << QStringLiteral(".") << hashed(QStringLiteral("."), QStringLiteral("."));
        QTest::newRow("dot dot") << QStringLiteral("..")
                                 << hashed(QStringLiteral(".."), QStringLiteral(".."));
        QTest::newRow("empty") << QString() << hashed(QString(), QString());
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0')
                             << hashed(QStringLiteral("a_"), QStringLiteral("a") + QChar(u'\0'));
        QTest::newRow("slash alone") << QStringLiteral("/")
                                     << hashed(QStringLiteral("_"), QStringLiteral("/"));
    }

    // Distinct guids never share a folder, and every name is one short path component.
    void folderNamesAreOneToOne()
    {
        // "chat" plus 300 two-byte characters is 604 UTF-8 bytes, far over the 200-byte limit
        // checked below, and the 'x' variant differs only past that limit, so plain truncation
        // would give both the same folder.
        const QString longGuid = QStringLiteral("chat") + QString(300, u'é');
        // Includes a guid spelled exactly like another guid's folder name, and one built on it, so
        // a plain guid cannot land in a hashed guid's folder.
        const QStringList guids = {QStringLiteral("a/b"),
                                   QStringLiteral("a_b"),
                                   QStringLiteral("a__b"),
                                   QStringLiteral("a_b_") +
                                       AttachmentService::folderNameForChatGuid(QStringLiteral("a/b")),
                                   AttachmentService::folderNameForChatGuid(QStringLiteral("a/b")),
                                   QStringLiteral("iMessage;-;+15550001"),
                                   QStringLiteral("SMS;-;+15550001"),
                                   longGuid,
                                   longGuid + QLatin1Char('x'),
                                   QString(),
                                   QStringLiteral("."),
                                   QStringLiteral("_")};
        QSet<QString> names;
        for (const QString &guid : guids) {
            const QString name = AttachmentService::folderNameForChatGuid(guid);
            // Every name must be one real path component: not empty, not "." or "..", with no '/'
            // or NUL, and at most 200 bytes in UTF-8.
            QVERIFY(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."));
            QVERIFY(!name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')));
            QVERIFY(name.toUtf8().size() <= 200);
            // The same guid must map to the same name on every call, or a later load would look in
            // a different folder.
            QCOMPARE(AttachmentService::folderNameForChatGuid(guid), name);
            names.insert(name);
        }
        // All guids in the list are distinct, so an equal set size proves that no two of them
        // share a folder.
        QCOMPARE(names.size(), guids.size());
    }

    // Constructing the service alone creates <extraction folder>/<folder name>/attachments on
    // disk.
    void destinationFolder()
    {
        QFETCH(QString, guid);
        QFETCH(QString, folder);
        const AttachmentService service(*m_manifest, guid);
        const QString expected =
            extractionFolder() + QLatin1Char('/') + folder + QStringLiteral("/attachments");
        QCOMPARE(service.destinationRoot(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        // Two levels up from the destination must resolve to the extraction folder itself, so
        // guids such as "..", "/" or "a/b/c" cannot escape it or nest deeper.
        QCOMPARE(QFileInfo(expected + QStringLiteral("/../..")).canonicalFilePath(),
                 QFileInfo(extractionFolder()).canonicalFilePath());
    }

    void extractsUnderReadableName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("device path") << m_photo;
        // The "~/"-prefixed form must resolve to the same stored file as the plain device path.
        QTest::newRow("~/ path") << QStringLiteral("~/") + m_photo;
    }

    void extractsUnderReadableName()
    {
        QFETCH(QString, path);
        const AttachmentService service(*m_manifest, QStringLiteral("chat"));
        const Attachment original = attachmentFor(path, QStringLiteral("IMG_0042.jpeg"));
        const Attachment extracted = service.extractAttachment(original);
        // The copy keeps its original file name and sits directly under the destination root,
        // since the folder starts empty.
        QCOMPARE(extracted.filePath, service.destinationRoot() + QStringLiteral("/IMG_0042.jpeg"));
        QCOMPARE(readFile(extracted.filePath), QByteArray("first photo"));
        Attachment expected = original;
        expected.filePath = extracted.filePath;
        QCOMPARE(extracted, expected);
    }

    // Copies are numbered in message order: the first keeps the plain name and the next get " (2)"
    // and " (3)" before the extension.
    void sameNameGetsItsOwnCopy()
    {
        // Three messages, each with a different "IMG_0001.JPG" (a phone reset restarts the count).
        QTemporaryDir home;
        SnapshotBuilder snapshot(home.filePath(QStringLiteral("snapshot")));
        QList<Message> messages;
        for (int i = 0; i < 3; ++i) {
            const QString path = QStringLiteral("Library/SMS/Attachments/0%1/0%1/G%1/IMG_0001.JPG").arg(i);
            snapshot.addFile(QStringLiteral("MediaDomain"), path,
                             QByteArray("picture ") + QByteArray::number(i));
            Message message;
            message.attachments = {attachmentFor(path, QStringLiteral("IMG_0001.JPG"))};
            messages.append(message);
        }
        snapshot.write();
        BackupManifestService manifest(snapshot.folder());
        manifest.openManifest(std::nullopt);
        const AttachmentService service(manifest, QStringLiteral("chat"));
        const QList<Message> result = service.extractAttachments(messages);
        const QString root = service.destinationRoot() + QLatin1Char('/');
        const QStringList expected = {root + QStringLiteral("IMG_0001.JPG"),
                                      root + QStringLiteral("IMG_0001 (2).JPG"),
                                      root + QStringLiteral("IMG_0001 (3).JPG")};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(result.at(i).attachments.first().filePath, expected.at(i));
            QCOMPARE(readFile(expected.at(i)), QByteArray("picture ") + QByteArray::number(i));
        }

        // A second load agrees on every name and copies nothing.
        QMap<QString, QDateTime> written;
        // Timestamps are pushed one day into the past, so any rewrite on the second load would
        // move them to the present and fail the comparison below.
        for (const QString &path : expected) {
            written.insert(path, QDateTime::currentDateTimeUtc().addDays(-1));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written.value(path), QFileDevice::FileModificationTime));
        }
        // A fresh service instance, so agreement on names cannot come from the first instance's
        // memory.
        const QList<Message> again =
            AttachmentService(manifest, QStringLiteral("chat")).extractAttachments(messages);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(again.at(i).attachments.first().filePath, expected.at(i));
            QCOMPARE(QFileInfo(expected.at(i)).lastModified(), written.value(expected.at(i)));
        }
        // Exactly three files means the second load made no further numbered copies.
        QCOMPARE(QDir(service.destinationRoot()).entryList(QDir::Files).size(), 3);
    }

    // Runs the full path through readSnapshot and SnapshotSession::assembleConversation instead of
    // calling the service directly.
    void loadAndHtmlPageKeepSameNamesApart()
    {
        // Three messages of one conversation, each with its own "IMG_0001.JPG", through a real load
        // and an HTML export: every message points at its own file, and a second load copies nothing.
        QTemporaryDir home;
        SnapshotBuilder snapshot(home.filePath(QStringLiteral("snapshot")));
        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 handle = sms.addHandle(QStringLiteral("+15550009"));
        const qint64 chat = sms.addChat({QStringLiteral("iMessage;-;+15550009"),
                                         QStringLiteral("+15550009"),
                                         std::nullopt,
                                         std::nullopt,
                                         QStringLiteral("iMessage"),
                                         {handle}});
        for (int i = 0; i < 3; ++i) {
            const QString path = QStringLiteral("Library/SMS/Attachments/1%1/1%1/P%1/IMG_0001.JPG").arg(i);
            snapshot.addFile(QStringLiteral("MediaDomain"), path,
                             QByteArray("bytes of picture ") + QByteArray::number(i));
            MessageRow row;
            row.guid = QStringLiteral("M%1").arg(i);
            row.handleId = handle;
            row.chatIds = {chat};
            // Dates one day apart give the three rows a fixed order, which the per-index
            // comparisons below depend on.
            row.date =
                SmsDatabaseBuilder::appleNanoseconds(QDateTime(QDate(2024, 1, 1 + i), QTime(9, 0), Qt::UTC));
            const qint64 message = sms.addMessage(row);
            AttachmentRow picture;
            picture.guid = QStringLiteral("AT-%1").arg(i);
            // Message rows carry the "~/"-prefixed path, the form extractsUnderReadableName shows
            // resolves like a device path.
            picture.filename = QStringLiteral("~/") + path;
            picture.mimeType = QStringLiteral("image/jpeg");
            picture.transferName = QStringLiteral("IMG_0001.JPG");
            sms.addAttachment(message, picture);
        }
        snapshot.write();
        const std::optional<BackupInfo> backup =
            readSnapshot(snapshot.folder(), BackupInfo::Source::appManaged);
        QVERIFY(backup);
        ChatSummary summary;
        summary.guid = QStringLiteral("iMessage;-;+15550009");
        summary.chatIds = {chat};
        const Chat loaded = SnapshotSession::open(*backup)->assembleConversation(summary, ContactNames::off);
        QCOMPARE(loaded.items.size(), 3);
        QSet<QString> files;
        for (int i = 0; i < 3; ++i) {
            const QString file = loaded.items.at(i).attachments.first().filePath;
            files.insert(file);
            QCOMPARE(readFile(file), QByteArray("bytes of picture ") + QByteArray::number(i));
        }
        // Three distinct paths show that no message was pointed at another message's copy.
        QCOMPARE(files.size(), 3);

        const QString folder = home.filePath(QStringLiteral("export"));
        QCOMPARE(ExportService()
                     .exportChat(loaded, ExportFormat::html, folder, ExportOptions{})
                     .missingAttachments,
                 0);
        // Each message links its own file, in message order (links may be percent-encoded).
        const QString page = QString::fromUtf8(readFile(folder + QStringLiteral("/chat.html")));
        // Captures the path after "attachments/" inside each single-quoted src attribute, in page
        // order.
        static const QRegularExpression source(QStringLiteral("src='attachments/([^']*)'"));
        QStringList linked;
        for (auto it = source.globalMatch(page); it.hasNext();)
            linked.append(QUrl::fromPercentEncoding(it.next().captured(1).toUtf8()));
        QCOMPARE(linked.size(), 3);
        QCOMPARE(QSet<QString>(linked.begin(), linked.end()).size(), 3);
        // Reading each linked file from the export folder ties link i to picture i, proving both
        // distinctness and order.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(readFile(folder + QStringLiteral("/attachments/") + linked.at(i)),
                     QByteArray("bytes of picture ") + QByteArray::number(i));
        }

        // Modification times taken before the second load; unchanged times show that nothing was
        // copied again.
        QMap<QString, QDateTime> stamps;
        for (const QString &file : files)
            stamps.insert(file, QFileInfo(file).lastModified());
        const Chat again = SnapshotSession::open(*backup)->assembleConversation(summary, ContactNames::off);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(again.items.at(i).attachments.first().filePath,
                     loaded.items.at(i).attachments.first().filePath);
        for (const QString &file : files)
            QCOMPARE(QFileInfo(file).lastModified(), stamps.value(file));
    }

    // Two identical messages with three attachments each give 6 candidate copies, and leaving out
    // the two unstored ones gives the 4 planned copies.
    void copiesMayRunInParallel()
    {
        Message message;
        message.attachments = {attachmentFor(m_photo, QStringLiteral("IMG_0042.jpeg")),
                               attachmentFor(m_other, QStringLiteral("IMG_0042.jpeg")),
                               attachmentFor(m_unstored, QStringLiteral("gone.png"))};
        const AttachmentService service(*m_manifest, QStringLiteral("parallel"));
        const QList<PlannedCopy> plan = service.planExtraction({message, message});
        QCOMPARE(plan.size(), 4); // the unstored file is left out, and logged
        // performCopy is static and runs on worker threads with no service object, so each
        // PlannedCopy must carry everything one copy needs.
        QtConcurrent::blockingMap(plan,
                                  [](const PlannedCopy &copy) { AttachmentService::performCopy(copy); });
        // applyExtraction maps the finished plan back onto the same message list; the unstored
        // attachment keeps an empty filePath.
        const QList<Message> result = AttachmentService::applyExtraction({message, message}, plan);
        for (const Message &extracted : result) {
            QCOMPARE(readFile(extracted.attachments.at(0).filePath), QByteArray("first photo"));
            QCOMPARE(readFile(extracted.attachments.at(1).filePath), QByteArray("second photo, other bytes"));
            QCOMPARE(extracted.attachments.at(2).filePath, QString());
        }
        // The one-call path, run after the copies already exist, must give the same result as the
        // plan/copy/apply split.
        QCOMPARE(result, service.extractAttachments({message, message}));
    }

    // Both phones use the same conversation guid and so the same folder; the folder is not cleared
    // between iterations.
    void secondPhoneSharingTheConversationGetsItsOwnPicture()
    {
        // Two phones, one conversation guid, one device path, other bytes.
        QTemporaryDir home;
        QStringList folders;
        for (const QByteArray &bytes : {QByteArray("first phone"), QByteArray("second phone's picture")}) {
            SnapshotBuilder snapshot(home.filePath(QString::number(folders.size())));
            snapshot.addFile(QStringLiteral("MediaDomain"), m_photo, bytes);
            snapshot.write();
            folders.append(snapshot.folder());
        }
        Message message;
        message.attachments = {attachmentFor(m_photo, QStringLiteral("IMG_0042.jpeg"))};
        QStringList seen;
        // Visiting phone 0 again after phone 1 must return the name it got first, not a fresh
        // number, as the expected list below shows.
        for (const int phone : {0, 1, 0, 1}) {
            BackupManifestService manifest(folders.at(phone));
            manifest.openManifest(std::nullopt);
            const QList<Message> result = AttachmentService(manifest, QStringLiteral("iMessage;-;+15550001"))
                                              .extractAttachments({message});
            const QString copy = result.first().attachments.first().filePath;
            QCOMPARE(readFile(copy),
                     phone == 0 ? QByteArray("first phone") : QByteArray("second phone's picture"));
            seen.append(QFileInfo(copy).fileName());
        }
        QCOMPARE(seen,
                 QStringList({"IMG_0042.jpeg", "IMG_0042 (2).jpeg", "IMG_0042.jpeg", "IMG_0042 (2).jpeg"}));
    }

    // A file the service did not write occupies the plain name; it must be left untouched and the
    // attachment goes to " (2)" instead.
    void unrecordedFileInTheWayIsKept()
    {
        const AttachmentService service(*m_manifest, QStringLiteral("chat"));
        const QString stranger = service.destinationRoot() + QStringLiteral("/IMG_0042.jpeg");
        QFile file(stranger);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not from this backup");
        file.close();
        const Attachment extracted =
            service.extractAttachment(attachmentFor(m_photo, QStringLiteral("IMG_0042.jpeg")));
        QCOMPARE(extracted.filePath, service.destinationRoot() + QStringLiteral("/IMG_0042 (2).jpeg"));
        QCOMPARE(readFile(extracted.filePath), QByteArray("first photo"));
        QCOMPARE(readFile(stranger), QByteArray("not from this backup"));
    }

    // The number goes before the last extension only: "clip.tar.gz" with 3 gives "clip.tar
    // (3).gz", n = 1 leaves the name alone, and a leading-dot name counts as having no extension.
    void copyNames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << "IMG_0001.JPG" << 1 << "IMG_0001.JPG";
        QTest::newRow("second") << "IMG_0001.JPG" << 2 << "IMG_0001 (2).JPG";
        QTest::newRow("two dots") << "clip.tar.gz" << 3 << "clip.tar (3).gz";
        QTest::newRow("no extension") << "README" << 2 << "README (2)";
        QTest::newRow("hidden name") << ".hidden" << 2 << ".hidden (2)";
    }
    void copyNames()
    {
        QFETCH(QString, base);
        QFETCH(int, n);
        QFETCH(QString, expected);
        QCOMPARE(numberedCopyName(base, n), expected);
    }

    // Empty path gives code 400 and a path unknown to the manifest gives 404, both as
    // AttachmentServiceError; a listed but unstored file gives FileSystemError, with code 0 and an
    // empty description.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code"); // 0 for a file-system error
        QTest::addColumn<QString>("description");
        QTest::newRow("empty path") << QString() << 400
                                    << QStringLiteral("Empty backup path for attachment: pic.jpeg");
        QTest::newRow("not in manifest")
            << QStringLiteral("~/Library/SMS/Attachments/none.jpeg") << 404
            << QStringLiteral("Attachment not found in backup: ~/Library/SMS/Attachments/none.jpeg");
        QTest::newRow("stored file missing") << m_unstored << 0 << QString();
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        QFETCH(QString, description);
        const AttachmentService service(*m_manifest, QStringLiteral("chat"));
        const Attachment original = attachmentFor(path, QStringLiteral("pic.jpeg"));
        // A single extraction reports failure by throwing; the batch call below must not.
        if (code != 0) {
            try {
                (void)service.extractAttachment(original);
                QFAIL("no error");
            } catch (const AttachmentServiceError &error) {
                QCOMPARE(error.domain(), QStringLiteral("AttachmentService"));
                QCOMPARE(error.code(), code);
                QCOMPARE(error.description(), description);
            }
        } else {
            QVERIFY_THROWS_EXCEPTION(FileSystemError, (void)service.extractAttachment(original));
        }

        // In a batch the failure is logged and skipped; the next attachment is still extracted.
        Message message;
        // The failing attachment comes first, so the test shows that processing carries on past
        // it.
        message.attachments = {original, attachmentFor(m_photo, QStringLiteral("ok.jpeg"))};
        QList<Message> result;
        LogCapture capture;
        result = service.extractAttachments({message});
        const QByteArray log = capture.finish();
        // A failed attachment comes back exactly as given, with an empty filePath, and no partial
        // pic.jpeg is left behind.
        QCOMPARE(result.first().attachments.at(0), original);
        QCOMPARE(result.first().attachments.at(1).filePath,
                 service.destinationRoot() + QStringLiteral("/ok.jpeg"));
        QVERIFY(!QFileInfo::exists(service.destinationRoot() + QStringLiteral("/pic.jpeg")));
        // The log text is checked only when no journal socket exists at that path. For the
        // FileSystemError row the description is empty, so only the text up to "error=" is
        // matched.
        if (!QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
            const QString expected = QStringLiteral("Attachment extract failed: pic.jpeg backupPath=") +
                                     path + QStringLiteral(" error=") + description;
            QVERIFY2(QString::fromUtf8(log).contains(expected), log.constData());
        }
    }

    // The "a/b" guid puts the copies in a hashed folder.
    void secondLoadCopiesNothing()
    {
        Message message;
        message.attachments = {attachmentFor(m_photo, QStringLiteral("IMG_0042.jpeg")),
                               attachmentFor(m_other, QStringLiteral("other.jpeg"))};
        const QList<Message> first =
            AttachmentService(*m_manifest, QStringLiteral("a/b")).extractAttachments({message});
        const QString copy = first.first().attachments.at(1).filePath;
        // Replaces the second copy with a new empty file at the same path, so its content no
        // longer matches the backup.
        QFile::remove(copy);
        QVERIFY(QFile(copy).open(QIODevice::WriteOnly));
        const QDateTime written = QFileInfo(copy).lastModified();

        const QList<Message> second =
            AttachmentService(*m_manifest, QStringLiteral("a/b")).extractAttachments({message});
        QCOMPARE(second.first().attachments.at(1).filePath, copy);
        // The file already at the recorded path is reused without any content comparison: it stays
        // empty and its timestamp is unchanged.
        QCOMPARE(readFile(copy), QByteArray()); // the copy in place is used as it is
        QCOMPARE(QFileInfo(copy).lastModified(), written);
    }

    // The guid "blocked" is a plain folder name, so a regular file at <extraction folder>/blocked
    // sits where the service must create blocked/attachments.
    void unwritableExtractionFolderFailsCreation()
    {
        // init removed the extraction folder, so it is recreated here before the blocking file is
        // written into it.
        ensureSupportFolders();
        QFile blocker(extractionFolder() + QStringLiteral("/blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(FileSystemError, AttachmentService(*m_manifest, QStringLiteral("blocked")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(AttachmentServiceTest)
#include "tst_attachmentservice.moc"
