/*
 * Drives ExportController through whole exports with the save and folder dialogs scripted.
 * ScriptedDesktop answers each dialog request on a later turn of the event loop, with a preset
 * path or a cancel, and records what was asked and revealed. Most tests get a controller from
 * controller(), which wires the script, supplies a fixed two-message chat, calls prepare and opens
 * the sheet. They then call choose(format) and wait on finished or closeRequested before checking
 * files, notes, errors and the banner. Settings are redirected into a temporary home, and init
 * clears the script and the stored default format before every test.
 */
#include "common/permissionoverride.h"
#include "common/testregistration.h"

#include "app/exportcontroller.h"
#include "snapshot/exportdestination.h"
#include "support/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin;

namespace {

// Answers the destination dialogs as a user would, a turn of the event loop after the question as
// a real dialog does, and keeps what was asked and revealed.
class ScriptedDesktop {
public:
    // Holds the arguments of one saveFileWanted emission, so tests can check the proposed name and
    // suffix.
    struct SaveFileRequest {
        QString proposedName;
        QStringList nameFilters;
        QString defaultSuffix;
    };

    // An empty optional makes the matching dialog answer with a cancel instead of a path.
    std::optional<QString> saveAnswer;
    std::optional<QString> folderAnswer;
    QList<SaveFileRequest> saveRequests;
    int folderRequests = 0;
    QStringList revealed;

    // Each connection uses the controller as its context object, so the handlers are dropped when
    // that controller is destroyed. Reveal requests are only recorded, never acted on.
    void answer(ExportController *controller)
    {
        QObject::connect(
            controller, &ExportController::saveFileWanted, controller,
            [this, controller](const QString &name, const QStringList &filters, const QString &suffix) {
                saveRequests.append({name, filters, suffix});
                answerLater(controller, saveAnswer);
            });
        QObject::connect(controller, &ExportController::folderWanted, controller, [this, controller] {
            ++folderRequests;
            answerLater(controller, folderAnswer);
        });
        QObject::connect(controller, &ExportController::revealRequested, controller,
                         [this](const QString &path) { revealed.append(path); });
    }

private:
    // The queued call delivers the reply after the emitting signal has returned, as a real dialog
    // would. The answer is captured by value, so a test that changes saveAnswer later does not
    // alter a reply already queued.
    static void answerLater(ExportController *controller, const std::optional<QString> &answer)
    {
        QMetaObject::invokeMethod(
            controller,
            [controller, answer] {
                if (answer)
                    controller->exportTo(QUrl::fromLocalFile(*answer));
                else
                    controller->cancelChoice();
            },
            Qt::QueuedConnection);
    }
};

// Dated in March 2025 at noon UTC. The display date and time strings are set by hand to match
// rawDate.
Message textMessage(Message::Direction direction, const QString &text, int day)
{
    Message message;
    message.direction = direction;
    message.message = text;
    message.rawDate = QDateTime(QDate(2025, 3, day), QTime(12, 0), QTimeZone::utc());
    message.date = QStringLiteral("3/%1/25").arg(day);
    message.time = QStringLiteral("12:00 PM");
    return message;
}

// A conversation that is ready at once, as a view whose copies are all in delivers it.
QCoro::Task<std::optional<Chat>> ready(std::optional<Chat> chat)
{
    // Completes at once, so the controller gets the chat without waiting on anything.
    co_return chat;
}

} // namespace

class TestExportController : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Replaced in init, so requests and answers from one test never leak into the next.
    ScriptedDesktop m_desktop;
    Chat m_chat;

    // The chat is copied when the controller is built, so later edits to m_chat do not reach it.
    // closesWhenNothingIsMissing relies on this.
    std::unique_ptr<ExportController> controller()
    {
        auto result = std::make_unique<ExportController>();
        m_desktop.answer(result.get());
        const Chat chat = m_chat;
        result->setChatSource([chat] { return ready(chat); });
        result->prepare(m_chat.title);
        result->setSheetOpen(true);
        return result;
    }

    // Creates the folder under the temporary home if needed and returns its path.
    QString folder(const QString &name) const
    {
        const QString path = m_home.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    // Settings must point into the temporary home before anything reads or stores a preference.
    // The second message gets an image attachment with no extracted file, which makes exports
    // report one missing attachment.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("config")));
        m_chat.guid = QStringLiteral("iMessage;-;+15551234");
        m_chat.title = QStringLiteral("Bob: work/home");
        m_chat.chatIdentifier = QStringLiteral("+15551234");
        m_chat.items = {textMessage(Message::Direction::in, QStringLiteral("Hello"), 1),
                        textMessage(Message::Direction::out, QStringLiteral("Hi Bob"), 2)};
        Attachment lost;
        lost.originalFilename = QStringLiteral("lost.jpg");
        lost.kind = Attachment::Kind::image;
        m_chat.items[1].attachments.append(lost); // never extracted: its file is the placeholder
    }

    // Removing the stored format makes each test start from the built-in default highlight.
    void init()
    {
        m_desktop = ScriptedDesktop{};
        preferences::remove(preferences::defaultExportFormatKey);
    }

    // Four cards, in the order pdf, csv, txt, html. A stored default that names no card, such as
    // "docx", falls back to pdf. The folder name replaces the colon and slash of "Bob: work/home"
    // with '-'.
    void cardsAndTheStoredDefault()
    {
        auto sheet = controller();
        const QVariantList cards = sheet->formats();
        QCOMPARE(cards.size(), 4);
        QStringList keys, titles, icons;
        for (const QVariant &card : cards) {
            keys << card.toMap().value(QStringLiteral("key")).toString();
            titles << card.toMap().value(QStringLiteral("title")).toString();
            icons << card.toMap().value(QStringLiteral("icon")).toString();
        }
        QCOMPARE(keys, (QStringList{"pdf", "csv", "txt", "html"}));
        QCOMPARE(titles, (QStringList{"PDF", "CSV", "Text", "HTML"}));
        QCOMPARE(icons, (QStringList{"doc.richtext", "tablecells", "doc.text", "globe"}));
        QCOMPARE(cards.at(3).toMap().value(QStringLiteral("description")).toString(),
                 QStringLiteral("Folder with chat.html and an attachments subfolder."));
        QCOMPARE(sheet->highlightedFormat(), QStringLiteral("pdf"));
        preferences::setDefaultExportFormat(QStringLiteral("txt"));
        sheet->prepare(m_chat.title);
        QCOMPARE(sheet->highlightedFormat(), QStringLiteral("txt"));
        preferences::setDefaultExportFormat(QStringLiteral("docx"));
        sheet->prepare(m_chat.title);
        QCOMPARE(sheet->highlightedFormat(), QStringLiteral("pdf"));
        QCOMPARE(sheet->folderName(), QStringLiteral("Bob- work-home"));
    }

    void oneFileFormats_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("pdf") << "pdf"
                             << "pdf";
        QTest::newRow("csv") << "csv"
                             << "csv";
        QTest::newRow("text") << "txt"
                              << "txt";
    }

    void oneFileFormats()
    {
        QFETCH(QString, key);
        QFETCH(QString, suffix);
        auto sheet = controller();
        // The answer has no extension. The controller adds the requested default suffix, so the
        // file written is the answer plus "." plus the suffix, as built below.
        m_desktop.saveAnswer = folder(QStringLiteral("files")) + QStringLiteral("/chat-") + key;
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        QSignalSpy closed(sheet.get(), &ExportController::closeRequested);
        QSignalSpy working(sheet.get(), &ExportController::workingChanged);
        sheet->choose(key);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(m_desktop.saveRequests.size(), 1);
        QCOMPARE(m_desktop.saveRequests.first().proposedName, QStringLiteral("Bob- work-home"));
        QCOMPARE(m_desktop.saveRequests.first().defaultSuffix, suffix);
        const QString written = *m_desktop.saveAnswer + QLatin1Char('.') + suffix;
        QVERIFY(QFileInfo(written).size() > 0);
        QCOMPARE(m_desktop.revealed, QStringList{written});
        // workingChanged fires exactly twice: on, then off.
        QCOMPARE(working.size(), 2); // on, then off
        QVERIFY(!sheet->isWorking());
        // The never extracted picture is reported, so the sheet stays open to say so.
        QCOMPARE(closed.size(), 0);
        QCOMPARE(sheet->noteText(), QStringLiteral("Exported. 1 attachment was missing from the backup."));
        QCOMPARE(sheet->errorMessage(), QString());
    }

    // Attachments are cleared only for the copy controller() takes, then m_chat is restored so
    // later tests still carry the missing picture. With nothing missing, the sheet asks to close
    // and leaves no note.
    void closesWhenNothingIsMissing()
    {
        const Chat saved = m_chat;
        m_chat.items[1].attachments.clear();
        auto sheet = controller();
        m_chat = saved;
        m_desktop.saveAnswer = folder(QStringLiteral("files")) + QStringLiteral("/complete.csv");
        QSignalSpy closed(sheet.get(), &ExportController::closeRequested);
        sheet->choose(QStringLiteral("csv"));
        QVERIFY(closed.wait(20000));
        QCOMPARE(sheet->noteText(), QString());
        QCOMPARE(m_desktop.revealed, QStringList{*m_desktop.saveAnswer});
    }

    // A cancelled dialog changes nothing: no working state, no finished signal, no error. The
    // short wait lets any queued follow-up run before those counts are checked.
    void cancelLeavesTheSheetAlone()
    {
        auto sheet = controller();
        QSignalSpy working(sheet.get(), &ExportController::workingChanged);
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        sheet->choose(QStringLiteral("pdf"));
        QTRY_COMPARE(m_desktop.saveRequests.size(), 1);
        QTest::qWait(20);
        QCOMPARE(working.size(), 0);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(sheet->errorMessage(), QString());
        // The next choice is taken again once the dialog has answered.
        m_desktop.saveAnswer = folder(QStringLiteral("files")) + QStringLiteral("/after-cancel.txt");
        sheet->choose(QStringLiteral("txt"));
        QVERIFY(finished.wait(20000));
        QVERIFY(QFileInfo::exists(*m_desktop.saveAnswer));
    }

    // A place that is not on this computer gets an error, never a silent nothing.
    void aPlaceNotOnThisComputerIsRefused()
    {
        // Built by hand without the script, so exportTo is fed directly. finished(false) is
        // checked right after the call, so an unusable place fails synchronously. Both the empty
        // URL and a non-local scheme get the same error.
        ExportController sheet;
        sheet.setChatSource([chat = m_chat] { return ready(chat); });
        sheet.setSheetOpen(true);
        QSignalSpy finished(&sheet, &ExportController::finished);
        for (const QUrl &place : {QUrl(), QUrl(QStringLiteral("sftp://host/chat.csv"))}) {
            sheet.choose(QStringLiteral("csv"));
            sheet.exportTo(place);
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.takeFirst().value(0).toBool(), false);
            QCOMPARE(sheet.errorMessage(),
                     QStringLiteral("Choose a file or folder on this computer to export to."));
            QVERIFY(!sheet.isWorking());
        }
    }

    // Both the choice made before the dialog answers and the one made while working are ignored.
    // Only one save request and one finished signal occur, and the working format stays pdf.
    void secondChoiceWhileWorkingIsIgnored()
    {
        auto sheet = controller();
        m_desktop.saveAnswer = folder(QStringLiteral("files")) + QStringLiteral("/busy.pdf");
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        sheet->choose(QStringLiteral("pdf"));
        sheet->choose(QStringLiteral("csv"));
        QTRY_VERIFY(sheet->isWorking());
        QCOMPARE(sheet->workingFormat(), QStringLiteral("pdf"));
        sheet->choose(QStringLiteral("csv"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(m_desktop.saveRequests.size(), 1);
    }

    // An existing "Bob" folder is never written into. The first run creates "Bob (2)" and the
    // second "Bob (3)", and the user's own chat.html keeps its contents.
    void htmlFolderIsNeverReused()
    {
        auto sheet = controller();
        const QString parent = folder(QStringLiteral("html"));
        m_desktop.folderAnswer = parent;
        sheet->setFolderName(QStringLiteral("Bob"));
        QVERIFY(QDir(parent).mkdir(QStringLiteral("Bob")));
        QFile keep(parent + QStringLiteral("/Bob/chat.html"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("mine");
        keep.close();
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        for (int run = 0; run < 2; ++run) {
            sheet->choose(QStringLiteral("html"));
            QVERIFY(finished.wait(20000));
        }
        QCOMPARE(m_desktop.folderRequests, 2);
        QCOMPARE(m_desktop.revealed,
                 (QStringList{parent + QStringLiteral("/Bob (2)"), parent + QStringLiteral("/Bob (3)")}));
        QVERIFY(QFileInfo::exists(parent + QStringLiteral("/Bob (3)/chat.html")));
        QFile mine(parent + QStringLiteral("/Bob/chat.html"));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("mine"));
    }

    void readOnlyFolder_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("pdf") << "pdf";
        QTest::newRow("html") << "html";
    }

    // The folder is read-only for its owner. HTML creates a folder inside the chosen one, so its
    // error names that folder; the other formats name the file path. Nothing may be left behind in
    // the folder.
    void readOnlyFolder()
    {
        QFETCH(QString, key);
        auto sheet = controller();
        const QString locked = folder(QStringLiteral("locked-") + key);
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_desktop.saveAnswer = locked + QStringLiteral("/chat.pdf");
        m_desktop.folderAnswer = locked;
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        sheet->choose(key);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), false);
        // The error names the place it could not write.
        const QString place = key == QLatin1String("html") ? locked : *m_desktop.saveAnswer;
        const QString error = QStringLiteral("Could not write “%1”: Permission denied").arg(place);
        QCOMPARE(sheet->errorMessage(), error);
        QCOMPARE(sheet->feedbackMessage(), QStringLiteral("Export failed: ") + error);
        QVERIFY(m_desktop.revealed.isEmpty());
        QVERIFY(QDir(locked).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // A new choice clears the error.
        m_desktop.saveAnswer = std::nullopt;
        m_desktop.folderAnswer = std::nullopt;
        // Both answers are now cancels; the error is checked right after choose, before the queued
        // cancel arrives, so choosing itself clears it.
        sheet->choose(key);
        QCOMPARE(sheet->errorMessage(), QString());
    }

    // Closing the sheet while an export runs sends the outcome to the banner: a success note
    // first, then an error banner for a write that fails. revealBannerResult reveals the finished
    // file a second time.
    void closedSheetReportsInTheBanner()
    {
        auto sheet = controller();
        m_desktop.saveAnswer = folder(QStringLiteral("banner")) + QStringLiteral("/later.pdf");
        QSignalSpy finished(sheet.get(), &ExportController::finished);
        sheet->choose(QStringLiteral("pdf"));
        QTRY_VERIFY(sheet->isWorking());
        sheet->setSheetOpen(false);
        QVERIFY(finished.wait(20000));
        QVERIFY(sheet->banner()->isShown());
        QVERIFY(!sheet->banner()->isError());
        QCOMPARE(sheet->banner()->text(),
                 QStringLiteral("Exported “later.pdf”. 1 attachment was missing from the backup."));
        QCOMPARE(m_desktop.revealed, QStringList{*m_desktop.saveAnswer});
        sheet->revealBannerResult();
        QCOMPARE(m_desktop.revealed.size(), 2);
        sheet->banner()->dismiss();
        QVERIFY(!sheet->banner()->isShown());

        const QString locked = folder(QStringLiteral("banner-locked"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_desktop.saveAnswer = locked + QStringLiteral("/later.csv");
        sheet->choose(QStringLiteral("csv"));
        QVERIFY(finished.wait(20000));
        QVERIFY(sheet->banner()->isError());
        QCOMPARE(sheet->banner()->text(),
                 QStringLiteral("Export failed: Could not write “%1”: Permission denied")
                     .arg(*m_desktop.saveAnswer));
    }

    // Closing the window while an export runs does not cut it short: the file is finished on the
    // thread pool, and the progress it still reports reaches no deleted object.
    void closingDuringAnExportLetsItFinish()
    {
        // 2000 messages keep the export busy long enough that the controller is destroyed mid-run.
        // waitForDone lets the pool job end, and processEvents delivers any queued progress, which
        // must not touch the deleted controller. The file must still be a complete PDF header.
        Chat large = m_chat;
        large.items.clear();
        for (int i = 0; i < 2000; ++i)
            large.items.append(
                textMessage(Message::Direction::in, QStringLiteral("Message %1").arg(i), 1 + i % 28));
        auto sheet = std::make_unique<ExportController>();
        m_desktop.answer(sheet.get());
        sheet->setChatSource([large] { return ready(large); });
        sheet->setSheetOpen(true);
        const QString target = folder(QStringLiteral("closing")) + QStringLiteral("/closing.pdf");
        m_desktop.saveAnswer = target;
        sheet->choose(QStringLiteral("pdf"));
        QTRY_VERIFY(sheet->isWorking());
        sheet.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(5), QByteArray("%PDF-"));
    }

    void progressReachesTheSheet()
    {
        // Each progressChanged emission records the current text. Any "Writing messages:" line is
        // accepted, since how many steps get reported can vary; the full list is printed on
        // failure.
        Chat large = m_chat;
        large.items.clear();
        for (int i = 0; i < 400; ++i)
            large.items.append(
                textMessage(Message::Direction::in, QStringLiteral("Message %1").arg(i), 1 + i % 28));
        ExportController sheet;
        m_desktop.answer(&sheet);
        sheet.setChatSource([large] { return ready(large); });
        sheet.setSheetOpen(true);
        m_desktop.saveAnswer = folder(QStringLiteral("files")) + QStringLiteral("/large.pdf");
        QStringList texts;
        connect(&sheet, &ExportController::progressChanged, this, [&] { texts << sheet.progressText(); });
        QSignalSpy finished(&sheet, &ExportController::finished);
        sheet.choose(QStringLiteral("pdf"));
        QVERIFY(finished.wait(60000));
        QVERIFY2(texts.contains(QStringLiteral("Writing messages: 400 of 400")) ||
                     std::any_of(texts.begin(), texts.end(),
                                 [](const QString &text) { return text.startsWith("Writing messages: "); }),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(sheet.progressText(), QString()); // nothing shown once the export is over
    }

    // Slash and colon become '-'. A title that is empty, or is only "..", falls back to
    // "Conversation".
    void names_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Bob"
                               << "Bob";
        QTest::newRow("slash and colon") << "a/b:c"
                                         << "a-b-c";
        QTest::newRow("empty") << ""
                               << "Conversation";
        QTest::newRow("dots") << ".."
                              << "Conversation";
    }

    void names()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(proposedExportName(title), expected);
    }
};

// Calls dropPermissionOverride and forces the offscreen platform before the QGuiApplication
// exists.
static int runExportcontrollerTest(int argc, char **argv)
{
    quorlin::testing::dropPermissionOverride();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestExportController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
// Adds the runner to the shared test registry under its function name.
QUORLIN_REGISTER_TEST(runExportcontrollerTest);

#include "tst_exportcontroller.moc"
