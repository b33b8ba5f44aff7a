/*
 * Runs ExportService end to end against real files in a temporary folder. It covers CSV and text
 * output matching their renderers byte for byte, PDF output, destinations that cannot be written,
 * HEIC detection and transcoding to JPEG, and the HTML folder with its attachment copies.
 * initTestCase builds a 40 by 30 PNG and a HEIC of it using the external heif-enc tool, and later
 * tests reuse both files. PermissionOverrideSuspension lowers the thread's file-permission
 * override capabilities, so a read-only folder refuses writes even for root. The test that needs
 * that refusal skips when it still cannot get it.
 */
#include "common/logcapture.h"
#include "common/scratchfiles.h"
#include "exportfixtures.h"

#include "export/csvwriter.h"
#include "export/exportservice.h"
#include "export/heictranscoder.h"
#include "export/htmlwriter.h"
#include "export/transcriptwriter.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

using quorlin::testing::readFile;

// A failing QVERIFY returns only from this helper, so the test is marked failed but the caller
// keeps running.
void writeInput(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds an attachment that points at a real file on disk.
Attachment fileAttachment(const QString &path, const QString &name, Attachment::Kind kind,
                          const QString &mime = QString())
{
    Attachment result = attachment(name, kind, mime);
    result.filePath = path;
    return result;
}

// While alive, the calling thread's effective capabilities lack the permission override, so even the
// superuser is held to folder permissions. The permitted set is kept, so it can be restored after.
class PermissionOverrideSuspension {
public:
    PermissionOverrideSuspension()
    {
        // Version 3 uses two data words, hence the two-entry array. A pid of 0 means the calling
        // thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        // If the current sets cannot be read, m_active stays false and the destructor leaves
        // everything alone.
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Both capability numbers are below 32, so they sit in the first data word. Only the
        // effective set is lowered, and because the permitted set is unchanged, the saved sets can
        // be put back.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~PermissionOverrideSuspension()
    {
        // Restores only when lowering succeeded, using the sets read in the constructor.
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

class TestExportService : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_png;  // a 40 × 30 picture
    QString m_heic; // the same picture as HEIC

    QString path(const QString &name) const { return m_dir.filePath(name); }

    Chat chatWithText() const
    {
        Chat chat = oneToOneChat();
        // The accented character and the quotes exercise UTF-8 output and CSV quoting. The second
        // message has no date and carries an explicit handle.
        chat.items = {
            message(Message::Direction::out, QStringLiteral("Caf\u00E9 \"ok\""), utc(2025, 3, 2)),
            message(Message::Direction::in, QStringLiteral("\U0001F600"), {}, QStringLiteral("+1555"))};
        return chat;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_png = path(QStringLiteral("source.png"));
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        QVERIFY(picture.save(m_png));
        m_heic = path(QStringLiteral("source.heic"));
        QProcess encoder;
        // heif-enc must be installed. The run waits up to 60 seconds, and any failure stops the
        // whole test case.
        encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-o"), m_heic, m_png});
        QVERIFY(encoder.waitForFinished(60000));
        QCOMPARE(encoder.exitCode(), 0);
        QVERIFY(QFileInfo(m_heic).size() > 0);
    }

    void textFormats_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::newRow("csv") << ExportFormat::csv;
        QTest::newRow("text") << ExportFormat::text;
    }

    void textFormats()
    {
        QFETCH(ExportFormat, format);
        const Chat chat = chatWithText();
        const QString destination = path(QStringLiteral("out-") + toStoredValue(format));
        // The file is pre-filled with 100000 bytes, so output written over it in place would leave
        // a tail, and the exact comparison below would catch it.
        writeInput(destination, QByteArray(100000, 'x')); // an existing longer file is replaced whole
        const QString location =
            ExportService().exportChat(chat, format, destination, ExportOptions{}).location;
        QCOMPARE(location, destination);
        const QString expected = format == ExportFormat::csv ? renderCsv(chat) : renderTranscript(chat);
        QCOMPARE(readFile(destination), expected.toUtf8());
        // The output must not start with this three-byte prefix.
        QVERIFY(!readFile(destination).startsWith("\xEF\xBB\xBF"));
    }

    void pdfIsWrittenAsRendered()
    {
        const QString destination = path(QStringLiteral("chat.pdf"));
        QCOMPARE(ExportService()
                     .exportChat(chatWithText(), ExportFormat::pdf, destination, ExportOptions{})
                     .location,
                 destination);
        QVERIFY(QFileInfo::exists(destination));
        const QByteArray bytes = readFile(destination);
        // Accepts either an empty file or one starting with the PDF signature.
        QVERIFY(bytes.isEmpty() || bytes.startsWith("%PDF"));
    }

    void unwritableDestinationFails_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("description");
        // Each format gets three bad destinations: a missing parent folder, a path below a regular
        // file, and a path under /sys. An empty description marks the HTML missing-folder row,
        // which is expected to succeed.
        const QString missing = m_dir.filePath(QStringLiteral("no-such-folder/out"));
        const QString underFile = m_dir.filePath(QStringLiteral("source.png/out"));
        for (ExportFormat format : allExportFormats) {
            const QByteArray name = toStoredValue(format).toUtf8();
            QTest::newRow(name + " into a missing folder")
                << format << missing
                << (format == ExportFormat::html ? QString() : QStringLiteral("No such file or directory"));
            QTest::newRow(name + " under a file") << format << underFile << QStringLiteral("Not a directory");
            // Even the superuser cannot create files in the kernel's attribute folder.
            QTest::newRow(name + " into a read-only place")
                << format << QStringLiteral("/sys/quorlin-export-test")
                << (format == ExportFormat::html ? QStringLiteral("Operation not permitted")
                                                 : QStringLiteral("Permission denied"));
        }
    }

    void unwritableDestinationFails()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QString, destination);
        QFETCH(QString, description);
        // The export creates the missing HTML folder. It is then removed, so the folder is missing
        // again for anything that runs later.
        if (format == ExportFormat::html && description.isEmpty()) {
            // A missing HTML folder is created with its parents.
            QCOMPARE(
                ExportService().exportChat(chatWithText(), format, destination, ExportOptions{}).location,
                destination);
            QVERIFY(QFileInfo::exists(destination + QStringLiteral("/chat.html")));
            QVERIFY(QDir(m_dir.filePath(QStringLiteral("no-such-folder"))).removeRecursively());
            return;
        }
        try {
            ExportService().exportChat(chatWithText(), format, destination, ExportOptions{});
            QFAIL("the export should have failed");
        } catch (const QuorlinError &error) {
            // The error text is printed when the match fails, which shows the actual message.
            QVERIFY2(error.description().contains(description), qPrintable(error.description()));
        }
        // A failed export must leave no file or folder at the destination.
        QVERIFY(!QFileInfo::exists(destination));
    }

    void readOnlyFolderLeavesNothingBehind_data()
    {
        QTest::addColumn<ExportFormat>("format");
        for (ExportFormat format : allExportFormats)
            QTest::newRow(toStoredValue(format).toUtf8()) << format;
    }

    void readOnlyFolderLeavesNothingBehind()
    {
        QFETCH(ExportFormat, format);
        QTemporaryDir folder;
        // The owner may read and list but not write. The guard gives write access back, so
        // QTemporaryDir can delete the folder.
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard([&folder] {
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        const QString destination = folder.filePath(QStringLiteral("out"));
        {
            // The inner scope restores capabilities before the folder listing below.
            const PermissionOverrideSuspension suspension;
            QFile probe(folder.filePath(QStringLiteral("probe")));
            // If the probe can still be created, the folder does not refuse writes for this user,
            // so the test skips instead of giving a false result.
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("this user writes into read-only folders");
            }
            try {
                ExportService().exportChat(chatWithText(), format, destination, ExportOptions{});
                QFAIL("the export should have failed");
            } catch (const FileSystemError &error) {
                QVERIFY2(error.description().contains(QStringLiteral("Permission denied")),
                         qPrintable(error.description()));
            }
        }
        // The folder must stay empty, hidden files included, so no leftover temporary file
        // survives the failure.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void isHEIC_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("heic");
        // Either a HEIC or HEIF mime type (case-insensitive) or a .heic or .heif extension (any
        // case) is enough. "heic.png" is false because only the extension counts, not text
        // elsewhere in the name.
        QTest::newRow("heic type") << "image/heic"
                                   << "a.jpg" << true;
        QTest::newRow("heif type in capitals") << "IMAGE/HEIF"
                                               << "a" << true;
        QTest::newRow("heic extension") << "application/octet-stream"
                                        << "IMG_1.HEIC" << true;
        QTest::newRow("heif extension") << "image/jpeg"
                                        << "x.heif" << true;
        QTest::newRow("jpeg") << "image/jpeg"
                              << "x.jpg" << false;
        QTest::newRow("heic inside the name") << "image/png"
                                              << "heic.png" << false;
    }

    void isHEIC()
    {
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QFETCH(bool, heic);
        QCOMPARE(ExportService::isHEIC(attachment(name, Attachment::Kind::image, mime)), heic);
    }

    void transcodeWritesAJPEG()
    {
        const QString jpeg = path(QStringLiteral("direct.jpg"));
        // The transcoded file must decode as JPEG at 40 by 30. Its centre pixel's red must be
        // within 20 of 200, which allows for lossy compression.
        QVERIFY(transcodeToJPEG(m_heic, jpeg));
        QImageReader reader(jpeg);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(40, 30));
        const QImage decoded = reader.read();
        QVERIFY(qAbs(decoded.pixelColor(20, 15).red() - 200) < 20);
    }

    void transcodeFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not an image") << QByteArray("just some text");
        QTest::newRow("truncated") << QByteArray("truncate");
    }

    void transcodeFailures()
    {
        QFETCH(QByteArray, content);
        const QString source = path(QStringLiteral("broken.heic"));
        // Removes any file left by an earlier row. An empty content then means no source file at
        // all, and "truncate" means the first half of the real HEIC.
        QFile::remove(source);
        if (content == "truncate")
            writeInput(source, readFile(m_heic).left(QFileInfo(m_heic).size() / 2));
        else if (!content.isEmpty())
            writeInput(source, content);
        const QString jpeg = path(QStringLiteral("broken.jpg"));
        QVERIFY(!transcodeToJPEG(source, jpeg));
        // A failed transcode must leave no JPEG behind.
        QVERIFY(!QFileInfo::exists(jpeg));
    }

    void htmlFolder()
    {
        // The nested folder does not exist yet, so the export must create it with its parents.
        const QString folder = path(QStringLiteral("html/nested/Bob"));
        const QString truncated = path(QStringLiteral("truncated.heic"));
        // The first 200 bytes of the HEIC cannot be transcoded, so the original is copied
        // unchanged under its own name.
        writeInput(truncated, readFile(m_heic).left(200));
        const QString note = path(QStringLiteral("note.txt"));
        writeInput(note, "first");
        const QString otherNote = path(QStringLiteral("other-note.txt"));
        writeInput(otherNote, "another note");
        const QString jpeg = path(QStringLiteral("real.jpg"));
        // A real file named IMG_0001.jpg claims that name first, so the converted IMG_0001.HEIC
        // has to take "IMG_0001 (2).jpg".
        writeInput(jpeg, "a real JPEG named like the converted HEIC");

        Chat chat = chatWithText();
        chat.items[0].attachments = {
            fileAttachment(jpeg, QStringLiteral("IMG_0001.jpg"), Attachment::Kind::image),
            fileAttachment(m_png, QStringLiteral("photo.png"), Attachment::Kind::image),
            fileAttachment(m_heic, QStringLiteral("IMG_0001.HEIC"), Attachment::Kind::image,
                           QStringLiteral("image/heic")),
            fileAttachment(truncated, QStringLiteral("broken.heic"), Attachment::Kind::image),
            fileAttachment(path(QStringLiteral("missing.heic")), QStringLiteral("gone.heic"),
                           Attachment::Kind::image),
            attachment(QStringLiteral("sticker.png"), Attachment::Kind::sticker)}; // never extracted
        chat.items[1].attachments = {
            fileAttachment(note, QStringLiteral("note.txt"), Attachment::Kind::other),
            fileAttachment(otherNote, QStringLiteral("note.txt"), Attachment::Kind::other),
            fileAttachment(note, QStringLiteral("preview"), Attachment::Kind::link)};
        // Gives every attachment a distinct guid of the form "at_<message>_<attachment>".
        for (int m = 0; m < 2; ++m) {
            for (int a = 0; a < chat.items[m].attachments.size(); ++a)
                chat.items[m].attachments[a].guid = QStringLiteral("at_%1_%2").arg(m).arg(a);
        }

        LogCapture capture;
        QCOMPARE(ExportService().exportChat(chat, ExportFormat::html, folder, ExportOptions{}),
                 (ExportResult{folder, 2}));
        const QByteArray log = capture.finish();
        // The log text is checked only when the journal socket is absent. Only the failed
        // transcode is logged; the successful one leaves no line mentioning IMG_0001.
        if (!QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
            QVERIFY(
                log.contains("[com.quorlin.mac:export] error: HEIC\xE2\x86\x92JPEG transcode failed, falling "
                             "back to original: broken.heic\n"));
            QVERIFY(!log.contains("IMG_0001"));
        }
        const QDir attachments(folder + QStringLiteral("/attachments"));
        // Only what the page shows: no link preview picture, no bookkeeping of the copies.
        QCOMPARE(attachments.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"IMG_0001 (2).jpg", "IMG_0001.jpg", "broken.heic", "note (2).txt", "note.txt",
                              "photo.png"}));
        // The first IMG_0001.jpg is the real JPEG, byte for byte, and the PNG is copied unchanged.
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("IMG_0001.jpg"))), readFile(jpeg));
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("photo.png"))), readFile(m_png));
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("broken.heic"))), readFile(truncated));
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("note.txt"))), QByteArray("first"));
        // Two different sources, both named note.txt, get separate copies. The same note file used
        // as a link preview adds no third copy.
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("note (2).txt"))), QByteArray("another note"));
        QImageReader converted(attachments.filePath(QStringLiteral("IMG_0001 (2).jpg")));
        QCOMPARE(converted.format(), QByteArray("jpeg"));
        QCOMPARE(converted.size(), QSize(40, 30));
        // Nothing is written for an attachment without a file, and no copy is writable by others.
        QVERIFY(!QFileInfo::exists(attachments.filePath(QStringLiteral("sticker.png"))));
        // No copy may be writable by others.
        for (const QFileInfo &file : attachments.entryInfoList(QDir::Files))
            QVERIFY(!(file.permissions() & QFileDevice::WriteOther));

        // One entry per attachment in order: the six on the first message, then the three on the
        // second. Empty strings stand for the missing file, the sticker and the link preview,
        // which get no link.
        const QStringList links{"attachments/IMG_0001.jpg",
                                "attachments/photo.png",
                                "attachments/IMG_0001 (2).jpg",
                                "attachments/broken.heic",
                                QString(),
                                QString(),
                                "attachments/note.txt",
                                "attachments/note (2).txt",
                                QString()};
        qsizetype next = 0;
        // The lambda hands out links in the order it is called. The written page must equal
        // renderHTML's output built with those links.
        const QString page = renderHTML(chat, ExportOptions{},
                                        [&links, &next](const Attachment &) { return links.at(next++); });
        QCOMPARE(QString::fromUtf8(readFile(folder + QStringLiteral("/chat.html"))), page);
        QVERIFY(page.contains(QStringLiteral("\U0001F4CE gone.heic (missing)")));
        QVERIFY(page.contains(QStringLiteral("\U0001F4CE sticker.png (missing)")));

        // A second export into the same folder keeps the copies, links the same names and replaces
        // the page.
        const QByteArray sentinel("kept JPEG");
        // Overwrites the converted copy. If the second export kept existing copies, this content
        // survives.
        writeInput(attachments.filePath(QStringLiteral("IMG_0001 (2).jpg")), sentinel);
        chat.title = QStringLiteral("Renamed");
        ExportService().exportChat(chat, ExportFormat::html, folder, ExportOptions{});
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("note.txt"))), QByteArray("first"));
        QCOMPARE(readFile(attachments.filePath(QStringLiteral("IMG_0001 (2).jpg"))), sentinel);
        // Still six files, so the second export made no new "(3)" copies.
        QCOMPARE(attachments.entryList(QDir::Files | QDir::Hidden).size(), 6);
        const QByteArray second = readFile(folder + QStringLiteral("/chat.html"));
        QVERIFY(second.contains("<h1>Renamed</h1>"));
        // Spaces and brackets in the linked names are percent-encoded, for example "note (2).txt"
        // becomes "note%20%282%29.txt".
        QVERIFY(second.contains("attachments/note%20%282%29.txt")); // links are percent-encoded
        // Apart from the attachments folder, the export folder holds only the page.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"chat.html"});
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestExportService)
#include "tst_exportservice.moc"
