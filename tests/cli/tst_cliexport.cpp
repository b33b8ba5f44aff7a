/*
 * Runs the export subcommand end to end against a snapshot built in initTestCase: one conversation
 * with Bob holding four messages, one of them undated, plus one PNG attachment stored as a media
 * file. Each test calls run with an output path under m_home/out. It then checks the exit code,
 * that standard output holds only the written path, the summary on standard error, and the file
 * contents for the text, CSV, HTML and PDF formats. progressOnATerminal uses runCliOnTerminal to
 * see progress redraws. failures checks that bad arguments give a nonzero exit and no file.
 */
#include "common/clirunner.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// Whole-hour UTC times keep the fixture dates independent of the machine's zone.
QDateTime utc(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

using quorlin::testing::readFile;

// Outcome of one export run. exitCode stays -1 after a timeout or crash, which every exitCode
// check then treats as failure.
struct TextRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// quorlin-cli export run as a user would, on a snapshot folder built for the test.
class TestCliExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;
    // PNG bytes of the fixture image, kept to compare byte for byte with the exported copy.
    QByteArray m_png;

    // Prepends "export" to the arguments and runs the binary with a 120-second limit. It returns
    // the exit code and both streams decoded as UTF-8; on timeout it returns the default TextRun
    // with empty streams.
    TextRun run(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        // With TZ set to UTC, printed times match the stored UTC hours, e.g. 23:00 shows as 11:00
        // PM.
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        // Selects Qt's offscreen platform plugin, so rendering needs no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), QStringList{QStringLiteral("export")} + arguments);
        TextRun result;
        if (!process.waitForFinished(120000))
            return result;
        // A crashed process reports -1 instead of its exit code, which carries no meaning after an
        // abnormal exit.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Every output path lies under m_home/out.
    QString output(const QString &name) const { return m_home.filePath(QStringLiteral("out/") + name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Only out itself is created, so out/missing stays absent for the "missing output folder"
        // failure row.
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("out"))));
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 bob = sms.addHandle(QStringLiteral("+15551234"));
        // ChatRow is filled positionally in its field order; "Bob" is the display name the exports
        // show beside the number.
        const qint64 chat = sms.addChat({QStringLiteral("iMessage;-;+15551234"),
                                         QStringLiteral("+15551234"),
                                         QStringLiteral("Bob"),
                                         std::nullopt,
                                         QStringLiteral("iMessage"),
                                         {bob}});

        MessageRow first;
        first.guid = QStringLiteral("m1");
        first.text = QStringLiteral("March first from Bob");
        first.date = SmsDatabaseBuilder::appleNanoseconds(utc(2025, 3, 1, 10));
        first.handleId = bob;
        first.chatIds = {chat};
        sms.addMessage(first);

        MessageRow second;
        second.guid = QStringLiteral("m2");
        second.text = QStringLiteral("March second <b>&</b> a picture");
        second.date = SmsDatabaseBuilder::appleNanoseconds(utc(2025, 3, 2, 23));
        // Marks the message outgoing: the transcript shows it as [Me] and the CSV as "out" with an
        // empty sender.
        second.isFromMe = 1;
        second.cacheHasAttachments = 1;
        second.chatIds = {chat};
        // The returned row id is needed to attach the image to this message.
        const qint64 secondId = sms.addMessage(second);

        MessageRow undated;
        undated.guid = QStringLiteral("m3");
        undated.text = QStringLiteral("Undated note");
        // Date 0 marks the message undated. The text export prints it without a time, the CSV with
        // empty Date and Time, and the CSV puts it first.
        undated.date = 0;
        undated.handleId = bob;
        undated.chatIds = {chat};
        sms.addMessage(undated);

        MessageRow third;
        third.guid = QStringLiteral("m4");
        third.text = QStringLiteral("March third from Bob");
        third.date = SmsDatabaseBuilder::appleNanoseconds(utc(2025, 3, 3, 8));
        third.handleId = bob;
        third.chatIds = {chat};
        sms.addMessage(third);

        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(20, 120, 220));
        // Encodes the image into m_png so the same bytes go into the snapshot and into the later
        // comparison.
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        // The attachment row stores this path under "~/", while the snapshot file is added under
        // MediaDomain with the bare path. htmlWithSwitches expects the copied file to equal m_png,
        // so the export must resolve one form to the other.
        const QString devicePath = QStringLiteral("Library/SMS/Attachments/ab/01/IMG_0001.png");
        AttachmentRow image;
        image.guid = QStringLiteral("a1");
        image.filename = QStringLiteral("~/") + devicePath;
        image.mimeType = QStringLiteral("image/png");
        image.transferName = QStringLiteral("IMG_0001.png");
        // The size recorded in the row matches the real PNG bytes.
        image.totalBytes = m_png.size();
        sms.addAttachment(secondId, image);
        snapshot.addFile(QStringLiteral("MediaDomain"), devicePath, m_png);
        // Writes the snapshot, including the media file, after all rows are in place.
        snapshot.write();
    }

    void text()
    {
        const QString path = output(QStringLiteral("chat.txt"));
        const TextRun result = run({m_snapshot, QStringLiteral("1"), QStringLiteral("--format"),
                                    QStringLiteral("text"), QStringLiteral("--output"), path});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // Standard output carries nothing but the output path.
        QCOMPARE(result.out.trimmed(), path);
        // No progress lines when standard error is not a terminal: only the summary.
        QCOMPARE(result.err,
                 QStringLiteral("Exported 1 conversation (4 messages, 1 attachment); 0 attachments "
                                "missing; 0 unchanged.\n"));
        // The device name "Test iPhone" is not set here; it comes from the snapshot
        // SnapshotBuilder writes. The date range spans Mar 1 to Mar 3 and leaves out the undated
        // message, which still counts among the 4 messages.
        const QString transcript = QString::fromUtf8(readFile(path));
        QVERIFY(transcript.startsWith(
            QStringLiteral("Messages exported from: Test iPhone\nWith: Bob (+15551234)\n"
                           "Conversation: Mar 1, 2025 \u2013 Mar 3, 2025\n"
                           "4 messages \u00B7 1 attachment\n")));
        // Incoming lines name the sender by handle number, not by the display name.
        QVERIFY(transcript.contains(QStringLiteral("\n[+15551234] 3/1/25 10:00 AM: March first from Bob\n")));
        QVERIFY(transcript.contains(QStringLiteral("[Me] 3/2/25 11:00 PM: March second <b>&</b> a picture\n"
                                                   "  [Attachments: IMG_0001.png]\n")));
        QVERIFY(transcript.contains(QStringLiteral("\n[+15551234]: Undated note\n")));
        // endsWith with no trailing newline requires the file to end right after the last message.
        QVERIFY(transcript.endsWith(QStringLiteral("[+15551234] 3/3/25 8:00 AM: March third from Bob")));
    }

    void csvNarrowedToOneDay()
    {
        const QString path = output(QStringLiteral("chat.csv"));
        // A one-day range keeps the March 2 message and also the undated one, while March 1 and
        // March 3 are dropped.
        const TextRun result =
            run({m_snapshot, QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("csv"),
                 QStringLiteral("--output"), path, QStringLiteral("--from"), QStringLiteral("2025-03-02"),
                 QStringLiteral("--to"), QStringLiteral("2025-03-02")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.out.trimmed(), path);
        // Splitting on newlines gives exactly 3 parts only if the file has no trailing newline:
        // the header plus two rows.
        const QStringList rows = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
        QCOMPARE(rows.size(), 3);
        // The header is unquoted, but every data field is quoted, empty ones included.
        QCOMPARE(rows.at(0),
                 QStringLiteral("Direction,Sender,Date,Time,Service,Message,ReplyToSender,ReplyToText,"
                                "Attachments,Reactions"));
        // Messages come in stored date order, so the undated one (date 0) leads.
        QCOMPARE(rows.at(2),
                 QStringLiteral("\"out\",\"\",\"3/2/25\",\"11:00 PM\",\"iMessage\",\"March second "
                                "<b>&</b> a picture\",\"\",\"\",\"IMG_0001.png\",\"\""));
        QCOMPARE(rows.at(1),
                 QStringLiteral("\"in\",\"+15551234\",\"\",\"\",\"iMessage\",\"Undated note\",\"\",\"\","
                                "\"\",\"\""));
    }

    void htmlWithSwitches()
    {
        const QString folder = output(QStringLiteral("Bob"));
        // With --from 2025-03-02 only March first is dropped, leaving three messages including the
        // undated one.
        const TextRun result =
            run({m_snapshot, QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("html"),
                 QStringLiteral("--output"), folder, QStringLiteral("--from"), QStringLiteral("2025-03-02"),
                 QStringLiteral("--hide-dates"), QStringLiteral("--ink-saving"),
                 QStringLiteral("--show-contact")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.out.trimmed(), folder);
        const QString page = QString::fromUtf8(readFile(folder + QStringLiteral("/chat.html")));
        // Message text is HTML-escaped: "<", ">" and "&" become entities.
        QVERIFY(page.contains(QStringLiteral("March second &lt;b&gt;&amp;&lt;/b&gt; a picture")));
        QVERIFY(page.contains(QStringLiteral("<img src='attachments/IMG_0001.png' alt='IMG_0001.png'>")));
        QVERIFY(page.contains(QStringLiteral("<div class='sender'>Test iPhone</div>")));
        // The outgoing sender block shows the device name, while Bob's shows both name and number.
        QVERIFY(
            page.contains(QStringLiteral("<div class='sender'><div>Bob</div><div>+15551234</div></div>")));
        // The outlined, transparent bubble style is checked with --ink-saving given.
        QVERIFY(page.contains(QStringLiteral("background: transparent; border: 1.5px solid #007AFF")));
        // No timestamp elements appear when --hide-dates is given.
        QVERIFY(!page.contains(QStringLiteral("class='ts'")));
        QVERIFY(!page.contains(QStringLiteral("March first")));
        QVERIFY(page.contains(QStringLiteral("March third")));
        QVERIFY(page.contains(QStringLiteral("<div>3 messages \u00B7 1 attachment</div>")));
        // The attachment is copied unchanged into the attachments subfolder beside chat.html.
        QCOMPARE(readFile(folder + QStringLiteral("/attachments/IMG_0001.png")), m_png);
    }

    void pdf()
    {
        const QString path = output(QStringLiteral("chat.pdf"));
        // With --to 2025-03-01 the export keeps March first and the undated message.
        const TextRun result =
            run({m_snapshot, QStringLiteral("1"), QStringLiteral("--format"), QStringLiteral("pdf"),
                 QStringLiteral("--output"), path, QStringLiteral("--to"), QStringLiteral("2025-03-01")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.out.trimmed(), path);
        QVERIFY(readFile(path).startsWith("%PDF"));
        QProcess text;
        // Needs pdftotext on the PATH; the "-" argument sends the extracted text to standard
        // output.
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        // The drawn text may use the "fi" ligature, so the check avoids those letters.
        QVERIFY2(content.contains(QStringLiteral("3/1/25 10:00 AM")), qPrintable(content));
        QVERIFY(content.contains(QStringLiteral("rst from Bob")));
        QVERIFY(content.contains(QStringLiteral("Undated note")));
        QVERIFY(!content.contains(QStringLiteral("March second")));
        QVERIFY(!content.contains(QStringLiteral("March third")));
    }

    // On a terminal the export redraws its progress on standard error; the path still ends the output.
    void progressOnATerminal()
    {
        const QString path = output(QStringLiteral("terminal.pdf"));
        const QStringList command{QStringLiteral("export"),
                                  m_snapshot,
                                  QStringLiteral("1"),
                                  QStringLiteral("--format"),
                                  QStringLiteral("pdf"),
                                  QStringLiteral("--output"),
                                  path};
        // runCliOnTerminal gives back the terminal's output as one stream. Standard output and
        // standard error are mixed there, and lines end in "\r\n".
        const CliRun run = runCliOnTerminal(
            command, {{QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))},
                      {QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
                      {QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")}});
        QCOMPARE(run.exitCode, 0);
        const QString shown = QString::fromUtf8(run.out);
        QVERIFY2(shown.contains(QStringLiteral("Preparing attachments: 0 of 1")), qPrintable(shown));
        // "\r\033[K" returns to the line start and clears it before each redraw; the final count
        // line ends with a newline.
        QVERIFY2(shown.contains(QStringLiteral("\r\033[KWriting messages: 4 of 4\r\n")), qPrintable(shown));
        // The path on standard output, then the summary on standard error.
        QVERIFY2(shown.contains(path + QStringLiteral("\r\n")), qPrintable(shown));
        // The summary comes last, after the path.
        QVERIFY(shown.trimmed().endsWith(QStringLiteral("0 unchanged.")));
        QVERIFY(readFile(path).startsWith("%PDF"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // never.txt is the output in most rows; failures asserts it is never created.
        const QString ok = output(QStringLiteral("never.txt"));
        // The rows omit the snapshot path, which failures prepends.
        QTest::newRow("unknown format") << QStringList{"1", "--format", "docx", "--output", ok} << "docx";
        QTest::newRow("no format") << QStringList{"1", "--output", ok} << "--format";
        QTest::newRow("no output") << QStringList{"1", "--format", "text"} << "--output";
        // Month 13 makes the --from date invalid, and the message must echo it back.
        QTest::newRow("bad date") << QStringList{"1", "--format", "text",      "--output",
                                                 ok,  "--from",   "2025-13-01"}
                                  << "2025-13-01";
        QTest::newRow("unknown conversation")
            << QStringList{"99", "--format", "text", "--output", ok} << "99";
        QTest::newRow("missing output folder")
            << QStringList{"1", "--format", "csv", "--output", output(QStringLiteral("missing/chat.csv"))}
            << "No such file or directory";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const TextRun result = run(QStringList{m_snapshot} + arguments);
        // Requiring more than 0 rejects both success and the -1 of a timeout or crash.
        QVERIFY(result.exitCode > 0);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        // On failure nothing goes to standard output, not even the path.
        QCOMPARE(result.out, QString());
        QVERIFY(!QFileInfo::exists(output(QStringLiteral("never.txt"))));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliExport)
#include "tst_cliexport.moc"
