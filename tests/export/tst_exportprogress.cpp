/*
 * Checks export progress: the text shown for a progress value, how ExportProgressReporter keeps
 * counts within their totals, and what each format reports during a real
 * ExportService::exportChat. ProgressLog gathers every reported step through a callback and notes
 * whether two calls ever ran at once. chatWithPictures writes real picture and text files into a
 * temporary folder, so PDF and HTML exports have attachments to handle. The per-format test checks
 * that counts never shrink, that they end at the full totals, and that attachments are finished
 * before any message is written.
 */
#include "exportfixtures.h"

#include "export/exportprogress.h"
#include "export/exportservice.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QTemporaryDir>

#include <atomic>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

// Records every step an export reports, and whether two steps ever overlapped.
struct ProgressLog {
    // Guards steps, because the callback only detects overlap and does not prevent it.
    QMutex mutex;
    QList<ExportProgress> steps;
    // Counts callbacks running right now. A non-zero value before the increment means another call
    // was already inside, which sets overlapped.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};

    ExportProgressCallback callback()
    {
        return [this](const ExportProgress &progress) {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            {
                QMutexLocker lock(&mutex);
                steps.append(progress);
            }
            inside.fetch_sub(1);
        };
    }
};

} // namespace

// Lets ExportProgress be used as a QTest data column.
Q_DECLARE_METATYPE(ExportProgress)

class TestExportProgress : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Five messages; two carry distinct pictures and one a file, so a PDF prepares two pictures
    // and an HTML folder copies three attachments.
    Chat chatWithPictures()
    {
        Chat chat = oneToOneChat();
        // Even indices are outgoing and odd ones incoming, dated 9:00 to 13:00. The pictures go on
        // items 1 and 2 and the notes file on item 4.
        for (int i = 0; i < 5; ++i)
            chat.items.append(message(i % 2 ? Message::Direction::in : Message::Direction::out,
                                      QStringLiteral("Message %1").arg(i), utc(2024, 3, 2, 9 + i)));
        for (int i = 0; i < 2; ++i) {
            // The widths (40 and 50) and colours differ, so the two pictures are distinct files.
            QImage picture(40 + i * 10, 30, QImage::Format_RGB32);
            picture.fill(QColor(20 * i, 120, 200));
            const QString file = m_folder.filePath(QStringLiteral("picture%1.png").arg(i));
            picture.save(file);
            Attachment attachment = quorlin::testing::attachment(QFileInfo(file).fileName(),
                                                                 Attachment::Kind::image, "image/png");
            attachment.filePath = file;
            chat.items[i + 1].attachments.append(attachment);
        }
        const QString notes = m_folder.filePath(QStringLiteral("notes.txt"));
        QFile file(notes);
        // If the open fails, nothing is written, but the attachment still points at the path.
        if (file.open(QIODevice::WriteOnly))
            file.write("notes");
        Attachment document = attachment(QStringLiteral("notes.txt"), Attachment::Kind::other, "text/plain");
        document.filePath = notes;
        chat.items[4].attachments.append(document);
        return chat;
    }

private slots:
    void text_data()
    {
        QTest::addColumn<ExportProgress>("progress");
        QTest::addColumn<QString>("expected");
        // The fields are messages written, messages expected, attachments prepared and attachments
        // expected. While preparing is unfinished (12 of 300), the attachment line shows. Once it
        // is complete, or there is nothing to prepare, the message line shows, with thousands
        // grouped by commas.
        QTest::newRow("nothing yet") << ExportProgress{} << QStringLiteral("Writing messages: 0 of 0");
        QTest::newRow("pictures first")
            << ExportProgress{0, 100000, 12, 300} << QStringLiteral("Preparing attachments: 12 of 300");
        QTest::newRow("then messages")
            << ExportProgress{1200, 100000, 300, 300} << QStringLiteral("Writing messages: 1,200 of 100,000");
        QTest::newRow("done") << ExportProgress{5, 5, 0, 0} << QStringLiteral("Writing messages: 5 of 5");
    }

    void text()
    {
        QFETCH(ExportProgress, progress);
        QFETCH(QString, expected);
        QCOMPARE(exportProgressText(progress), expected);
    }

    void reporterKeepsCountsWithinTotals()
    {
        // Three increments against totals of 2 and 1 stop at those totals. A negative total of -4
        // then clamps to 0, and the written count drops to 0 with it.
        ExportProgressReporter reporter;
        reporter.expectMessages(2);
        reporter.expectAttachments(1);
        for (int i = 0; i < 3; ++i) {
            reporter.attachmentPrepared();
            reporter.messageWritten();
        }
        QCOMPARE(reporter.current(), (ExportProgress{2, 2, 1, 1}));
        reporter.expectMessages(-4);
        QCOMPARE(reporter.current(), (ExportProgress{0, 0, 1, 1}));
    }

    void everyFormatReportsToTheEnd_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<qsizetype>("attachments");
        QTest::addColumn<bool>("messageByMessage");
        // PDF prepares only the two pictures, while HTML copies all three attachments. Only PDF is
        // expected to report after each single message.
        QTest::newRow("pdf") << ExportFormat::pdf << qsizetype(2) << true;
        QTest::newRow("html") << ExportFormat::html << qsizetype(3) << false;
        QTest::newRow("csv") << ExportFormat::csv << qsizetype(0) << false;
        QTest::newRow("text") << ExportFormat::text << qsizetype(0) << false;
    }

    void everyFormatReportsToTheEnd()
    {
        QFETCH(ExportFormat, format);
        QFETCH(qsizetype, attachments);
        QFETCH(bool, messageByMessage);
        const Chat chat = chatWithPictures();
        ProgressLog log;
        // Each format writes to its own path, for example "export-PDF".
        const QString destination = m_folder.filePath(QStringLiteral("export-") + toStoredValue(format));
        ExportService().exportChat(chat, format, destination, ExportOptions{}, log.callback());
        QVERIFY(QFileInfo::exists(destination));

        QVERIFY(!log.overlapped);
        QVERIFY(!log.steps.isEmpty());
        // Every format must report a step before any message is written.
        QCOMPARE(log.steps.first().messagesWritten, 0);
        QCOMPARE(log.steps.last(), (ExportProgress{5, 5, attachments, attachments}));
        // Counts only grow, and attachments are all prepared before the first message is written.
        for (qsizetype i = 1; i < log.steps.size(); ++i) {
            QVERIFY(log.steps.at(i).messagesWritten >= log.steps.at(i - 1).messagesWritten);
            QVERIFY(log.steps.at(i).attachmentsPrepared >= log.steps.at(i - 1).attachmentsPrepared);
            if (log.steps.at(i).messagesWritten > 0)
                QCOMPARE(log.steps.at(i).attachmentsPrepared, attachments);
        }
        // Collapses runs of equal messagesWritten, so PDF gives 0 through 5 and the other formats
        // jump from 0 to 5.
        QList<qsizetype> written;
        for (const ExportProgress &step : log.steps)
            if (written.isEmpty() || written.last() != step.messagesWritten)
                written.append(step.messagesWritten);
        const QList<qsizetype> expected =
            messageByMessage ? QList<qsizetype>{0, 1, 2, 3, 4, 5} : QList<qsizetype>{0, 5};
        QCOMPARE(written, expected);
    }

    void failedExportStopsReporting()
    {
        ProgressLog log;
        // The parent folders do not exist, so the CSV export throws.
        const QString destination = m_folder.filePath(QStringLiteral("missing/folder/chat.csv"));
        QVERIFY_THROWS_EXCEPTION(
            QuorlinError, ExportService().exportChat(chatWithPictures(), ExportFormat::csv,
                                                             destination, ExportOptions{}, log.callback()));
        // Some progress was reported before the failure, but no message was ever counted as
        // written.
        QVERIFY(!log.steps.isEmpty());
        QCOMPARE(log.steps.last().messagesWritten, 0);
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestExportProgress)
#include "tst_exportprogress.moc"
