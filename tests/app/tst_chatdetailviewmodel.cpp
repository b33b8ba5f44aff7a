/*
 * Exercises ChatDetailViewModel against a generated backup snapshot: the message list, the date
 * filter, in-conversation search, background attachment copies, display preferences, and how
 * overlapping or abandoned loads behave. initTestCase writes the snapshot once and reads its chat
 * summaries into m_summaries, keyed by display name. Each test then loads one of those summaries
 * into a fresh model. init empties the extraction folder and three display preferences before
 * every test, so copies and settings from one test never count in the next. Many tests end with
 * waitForExtraction, letting the loaded conversation's copies finish before the model goes away.
 */
#include "app/chatdaterange.h"
#include "app/chatdetailviewmodel.h"
#include "backup/attachmentservice.h"
#include "backup/backupmanifestservice.h"
#include "common/testregistration.h"
#include "common/waitfortask.h"
#include "reader/smsreaderservice.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "support/preferences.h"
#include "support/supportfolders.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// All times in these tests are local wall-clock times in one fixed month, so the snapshot's
// message dates and the filter bounds the tests compare are built the same way; only day, hour and
// minute vary.
QDateTime local(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime);
}

// Backup-relative path of picture i, with i % 100 as a two-digit subfolder: i = 7 gives
// .../0a/07/IMG_7.jpeg and i = 65 gives .../0a/65/IMG_65.jpeg, so each index used here gets its
// own path.
QString photoPath(int i)
{
    return QStringLiteral("Library/SMS/Attachments/0a/%1/IMG_%2.jpeg")
        .arg(i % 100, 2, 10, QLatin1Char('0'))
        .arg(i);
}

// Builds a snapshot with three conversations: "Ana" (texts on one day, an undated message and
// photos), "Ben" (a single undated message) and "Cy" (many photos).
void writeSnapshot(const QString &folder, const QString &deviceName)
{
    // A fourth conversation, "Dee", is added further down, and initTestCase expects four
    // summaries. Message guids run M1, M2 and so on in insertion order through the shared counter
    // guid.
    SnapshotBuilder snapshot(folder);
    DeviceValues device;
    device.deviceName = deviceName;
    snapshot.setDevice(device);
    SmsDatabaseBuilder &sms = snapshot.sms();
    // Registers the handle and a one-member chat whose guid is the handle behind a fixed prefix.
    // It returns the chat id and the handle id that message rows need for chatIds and handleId.
    const auto addChat = [&](const QString &handle, const QString &name) {
        const qint64 handleId = sms.addHandle(handle);
        ChatRow row;
        row.guid = QStringLiteral("iMessage;-;") + handle;
        row.chatIdentifier = handle;
        row.displayName = name;
        row.handleIds = {handleId};
        return std::pair{sms.addChat(row), handleId};
    };
    const auto [ana, anaHandle] = addChat(QStringLiteral("+15550001"), QStringLiteral("Ana"));
    const auto [ben, benHandle] = addChat(QStringLiteral("+15550002"), QStringLiteral("Ben"));
    const auto [cy, cyHandle] = addChat(QStringLiteral("+15550003"), QStringLiteral("Cy"));

    // These texts are chosen for the search tests: "abab" holds "ab" twice without overlap, "aaa"
    // holds "aa" at 0 and 1 only if matches may overlap, and the other two hold "hello" in
    // different cases.
    const QStringList texts{QStringLiteral("abab"), QStringLiteral("aaa"), QStringLiteral("Hello hello"),
                            QStringLiteral("HELLO there")};
    int guid = 0;
    for (int i = 0; i < texts.size(); ++i) {
        MessageRow row;
        row.guid = QStringLiteral("M%1").arg(++guid);
        row.text = texts[i];
        // Ana's texts fall at 9:00, 10:00, 11:00 and 12:00 on day 2; undatedMessagesStayVisible
        // and nextAndPreviousWrapAround pick their ranges by these hours.
        row.date = SmsDatabaseBuilder::appleNanoseconds(local(2, 9 + i));
        row.handleId = anaHandle;
        // Alternates the sender: texts 1 and 3 (odd i) are from the device owner, texts 0 and 2
        // from Ana.
        row.isFromMe = i % 2;
        row.chatIds = {ana};
        sms.addMessage(row);
    }
    MessageRow undated;
    undated.guid = QStringLiteral("M%1").arg(++guid);
    undated.text = QStringLiteral("no date, hello");
    // A zero date is the undated case. The tests expect this message to sort first and to stay
    // visible under any date range.
    undated.date = 0;
    undated.handleId = anaHandle;
    undated.chatIds = {ana};
    sms.addMessage(undated);
    MessageRow photos;
    photos.guid = QStringLiteral("M%1").arg(++guid);
    // At 20:00 the photo message is Ana's latest, so it is the last of her six rows: four texts,
    // the undated message and this one.
    photos.date = SmsDatabaseBuilder::appleNanoseconds(local(2, 20));
    photos.handleId = anaHandle;
    photos.chatIds = {ana};
    const qint64 photoMessage = sms.addMessage(photos);
    // Two attachments backed by real files whose bytes are "photo 0" and "photo 1"; the test reads
    // IMG_1.jpeg back to check that the copy holds the right content.
    for (int i = 0; i < 2; ++i) {
        snapshot.addFile(QStringLiteral("MediaDomain"), photoPath(i),
                         QByteArray("photo ") + QByteArray::number(i));
        AttachmentRow attachment;
        attachment.guid = QStringLiteral("A%1").arg(i);
        attachment.filename = QStringLiteral("~/") + photoPath(i);
        attachment.mimeType = QStringLiteral("image/jpeg");
        attachment.transferName = QStringLiteral("IMG_%1.jpeg").arg(i);
        sms.addAttachment(photoMessage, attachment);
    }
    AttachmentRow missing; // listed in sms.db, absent from the backup
    missing.guid = QStringLiteral("A-missing");
    missing.filename = QStringLiteral("~/Library/SMS/Attachments/ff/ff/gone.jpeg");
    missing.mimeType = QStringLiteral("image/jpeg");
    missing.transferName = QStringLiteral("gone.jpeg");
    // Added after the two real files, so this attachment sits at index 2 of the photo message's
    // list.
    sms.addAttachment(photoMessage, missing);

    // Ben's only message is undated, which leaves his conversation with no date at all.
    MessageRow only;
    only.guid = QStringLiteral("M%1").arg(++guid);
    only.text = QStringLiteral("Ben here");
    only.date = 0;
    only.handleId = benHandle;
    only.chatIds = {ben};
    sms.addMessage(only);

    // Cy gets 60 messages (i from 10 to 69), one a minute from 8:00 to 8:59 on day 5. Each has its
    // own 4096-byte picture filled with a single letter.
    for (int i = 10; i < 70; ++i) {
        MessageRow row;
        row.guid = QStringLiteral("M%1").arg(++guid);
        row.date = SmsDatabaseBuilder::appleNanoseconds(local(5, 8, i - 10));
        row.handleId = cyHandle;
        row.chatIds = {cy};
        const qint64 message = sms.addMessage(row);
        snapshot.addFile(QStringLiteral("MediaDomain"), photoPath(i), QByteArray(4096, char('a' + i % 26)));
        AttachmentRow attachment;
        attachment.guid = QStringLiteral("C%1").arg(i);
        attachment.filename = QStringLiteral("~/") + photoPath(i);
        attachment.mimeType = QStringLiteral("image/jpeg");
        attachment.transferName = QStringLiteral("IMG_%1.jpeg").arg(i);
        sms.addAttachment(message, attachment);
    }
    // "Dee": three pictures that share one file name and differ in their bytes.
    const auto [dee, deeHandle] = addChat(QStringLiteral("+15550004"), QStringLiteral("Dee"));
    // The paths differ only in the subfolder 0, 1 or 2, while transferName is the same for all
    // three, so copies named by transferName alone would overwrite each other.
    for (int i = 0; i < 3; ++i) {
        MessageRow row;
        row.guid = QStringLiteral("M%1").arg(++guid);
        row.date = SmsDatabaseBuilder::appleNanoseconds(local(6, 8 + i));
        row.handleId = deeHandle;
        row.chatIds = {dee};
        const qint64 message = sms.addMessage(row);
        const QString path = QStringLiteral("Library/SMS/Attachments/dd/%1/IMG_0001.JPG").arg(i);
        snapshot.addFile(QStringLiteral("MediaDomain"), path, QByteArray("picture ") + QByteArray::number(i));
        AttachmentRow attachment;
        attachment.guid = QStringLiteral("D%1").arg(i);
        attachment.filename = QStringLiteral("~/") + path;
        attachment.mimeType = QStringLiteral("image/jpeg");
        attachment.transferName = QStringLiteral("IMG_0001.JPG");
        sms.addAttachment(message, attachment);
    }
    snapshot.write();
}

} // namespace

class ChatDetailViewModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Location and device name of the snapshot written in initTestCase; every successful load in
    // the tests uses it.
    BackupInfo m_backup;
    QHash<QString, ChatSummary> m_summaries; // by display name

    // Folder where a conversation's copied attachments are expected: the extraction folder, then
    // the per-chat folder name derived from the chat guid, then attachments. Tests check copied
    // paths and leftover files against it.
    QString attachmentFolder(const QString &guid) const
    {
        return extractionFolder() + QLatin1Char('/') + AttachmentService::folderNameForChatGuid(guid) +
               QStringLiteral("/attachments");
    }

    // Runs the model's load coroutine to completion, so the chat is in place when the test goes
    // on; the copies the load starts may still be running.
    static void load(ChatDetailViewModel &model, const BackupInfo &backup, const ChatSummary &summary)
    {
        waitForTask(model.loadTask(backup, summary));
    }

    static void waitForExtraction(ChatDetailViewModel &model)
    {
        // The spy is only created while copies run. If they have already ended, extractionFinished
        // was emitted earlier, and waiting for it would time out after 20 seconds.
        if (model.isExtractingAttachments()) {
            QSignalSpy finished(&model, &ChatDetailViewModel::extractionFinished);
            QVERIFY(finished.wait(20000));
        }
    }

private slots:
    void initTestCase()
    {
        // Settings, and anything resolved from the XDG data and cache variables, go under the
        // temporary home, so the tests start from empty preferences and leave the user's own files
        // alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("config")));
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        const QString folder = m_home.filePath(QStringLiteral("snapshot"));
        writeSnapshot(folder, QStringLiteral("Test iPhone"));
        m_backup.location = folder;
        m_backup.deviceName = QStringLiteral("Test iPhone");
        BackupManifestService manifest(folder);
        manifest.openManifest();
        const SMSReaderService reader(manifest.smsDatabasePath());
        // Each summary is stored under its display name, which is how the tests pick Ana, Ben, Cy
        // and Dee.
        for (const ChatSummary &summary : reader.fetchChatSummaries())
            m_summaries.insert(summary.displayName.value_or(QString()), summary);
        QCOMPARE(m_summaries.size(), 4);
    }

    void init()
    {
        // Copies left by an earlier test would be found in place and counted, so each test starts
        // from an empty extraction folder.
        QDir(extractionFolder()).removeRecursively();
        // The three display preferences go back to unset, so displaySettingsAreStored sees a
        // change on its first set call.
        preferences::remove(preferences::inkSavingKey);
        preferences::remove(preferences::hideDatesKey);
        preferences::remove(preferences::showContactKey);
    }

    void showsMessagesThenFillsAttachments()
    {
        ChatDetailViewModel model;
        // Checks the model's structure and signals through every change the load makes, failing
        // the test on any inconsistency.
        QAbstractItemModelTester tester(model.messages(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loading(&model, &ChatDetailViewModel::isLoadingChanged);
        QSignalSpy rows(model.messages(), &QAbstractItemModel::dataChanged);
        QCOMPARE(model.hasChat(), false);

        // Unlike the load helper, model.load returns at once, so isLoading is still true here and
        // the test polls until it ends.
        model.load(m_backup, m_summaries[QStringLiteral("Ana")]);
        QCOMPARE(model.isLoading(), true);
        QVERIFY(QTest::qWaitFor([&] { return !model.isLoading(); }, 20000));
        // isLoadingChanged fired twice: once when loading started and once when it ended.
        QCOMPARE(loading.size(), 2);
        QCOMPARE(model.hasChat(), true);
        QCOMPARE(model.chatTitle(), QStringLiteral("Ana"));
        // Six rows: the undated message, four texts and the photo message.
        QCOMPARE(model.messages()->rowCount(), 6);
        QCOMPARE(model.hasError(), false);

        // The messages show before their files: the photos arrive afterwards, row by row.
        waitForExtraction(model);
        // All three photo attachments count in both copied and total, the one missing from the
        // backup included.
        QCOMPARE(model.copies()->copied(), 3);
        QCOMPARE(model.copies()->total(), 3);
        // Argument 2 of dataChanged is the roles list; at least one emission must name
        // AttachmentsRole alone, the update that fills the photos into a row already shown.
        bool attachmentRoleChanged = false;
        for (const QList<QVariant> &signal : rows)
            attachmentRoleChanged =
                attachmentRoleChanged ||
                signal[2].value<QList<int>>() == QList<int>{MessageListModel::AttachmentsRole};
        QVERIFY(attachmentRoleChanged);
        // The photo message is the last row because 20:00 is Ana's latest time and the undated
        // message sorts first.
        const int photoRow = model.messages()->rowCount() - 1;
        const QVariantList cells =
            model.messages()
                ->data(model.messages()->index(photoRow), MessageListModel::AttachmentsRole)
                .toList();
        QCOMPARE(cells.size(), 3);
        QCOMPARE(cells[0].toMap()[QStringLiteral("display")].toInt(), int(AttachmentDisplay::Picture));
        QCOMPARE(cells[1].toMap()[QStringLiteral("display")].toInt(), int(AttachmentDisplay::Picture));
        // An attachment the backup lacks stays listed, as an unavailable tile.
        QCOMPARE(cells[2].toMap()[QStringLiteral("display")].toInt(), int(AttachmentDisplay::Tile));
        QCOMPARE(cells[2].toMap()[QStringLiteral("available")].toBool(), false);
        // The missing attachment keeps an empty path, while a copied one sits in the chat's
        // attachment folder under its transfer name.
        QCOMPARE(model.chat()->items.last().attachments[2].filePath, QString());
        const Attachment &copied = model.chat()->items.last().attachments[1];
        QCOMPARE(copied.filePath, attachmentFolder(model.chatGuid()) + QStringLiteral("/IMG_1.jpeg"));
        QFile file(copied.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("photo 1"));
    }

    void dateDefaultsOfOneDay()
    {
        ChatDetailViewModel model;
        load(model, m_backup, m_summaries[QStringLiteral("Ana")]);
        // Ana's dated messages all fall on day 2 (9:00 to 20:00), so the default range runs from
        // that day's midnight to 23:59:59, and the undated message does not widen it. With from
        // and to at these defaults, the filter is inactive.
        QCOMPARE(model.dateFilter()->defaultFrom(), local(2, 0));
        QCOMPARE(model.dateFilter()->defaultTo(),
                 QDateTime(QDate(2025, 3, 2), QTime(23, 59, 59), Qt::LocalTime));
        QCOMPARE(model.dateFilter()->from(), model.dateFilter()->defaultFrom());
        QCOMPARE(model.dateFilter()->to(), model.dateFilter()->defaultTo());
        QCOMPARE(model.dateFilter()->isActive(), false);
        waitForExtraction(model);
    }

    void undatedMessagesStayVisible()
    {
        ChatDetailViewModel model;
        QAbstractItemModelTester tester(model.messages(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        load(model, m_backup, m_summaries[QStringLiteral("Ana")]);
        QSignalSpy active(model.dateFilter(), &ConversationDateFilter::isActiveChanged);
        QSignalSpy from(model.dateFilter(), &ConversationDateFilter::fromChanged);
        // The range 10:00 to 11:00 keeps "aaa" at 10:00 and "Hello hello" at 11:00, so the upper
        // bound counts as inside. "abab" at 9:00, "HELLO there" at 12:00 and the photos at 20:00
        // drop out. This one call changes from and the active state once each.
        model.dateFilter()->setRange(local(2, 10), local(2, 11));
        QCOMPARE(model.dateFilter()->isActive(), true);
        QCOMPARE(active.size(), 1);
        QCOMPARE(from.size(), 1);
        // The undated message first (it sorts first), then the two inside the range.
        QCOMPARE(model.dateFilter()->visibleMessageCount(), 3);
        const std::optional<Chat> filtered = model.filteredChat();
        QVERIFY(filtered);
        QCOMPARE(filtered->messageCount, 3);
        QCOMPARE(filtered->items[0].message, QStringLiteral("no date, hello"));
        QCOMPARE(filtered->items[1].message, QStringLiteral("aaa"));
        QCOMPARE(filtered->items[2].message, QStringLiteral("Hello hello"));
        model.dateFilter()->setFrom(QDateTime()); // an unset date changes nothing
        QCOMPARE(model.dateFilter()->visibleMessageCount(), 3);
        // Reset returns to the defaults, so the filter turns inactive and all six rows show again.
        model.dateFilter()->reset();
        QCOMPARE(model.dateFilter()->isActive(), false);
        QCOMPARE(model.dateFilter()->visibleMessageCount(), 6);

        // A conversation without any date: the open range, everything visible.
        load(model, m_backup, m_summaries[QStringLiteral("Ben")]);
        // With no dated message, the defaults are the open bounds distantPast() and
        // distantFuture(), and Ben's single message stays visible.
        QCOMPARE(model.dateFilter()->defaultFrom(), distantPast());
        QCOMPARE(model.dateFilter()->defaultTo(), distantFuture());
        QCOMPARE(model.dateFilter()->isActive(), false);
        QCOMPARE(model.dateFilter()->visibleMessageCount(), 1);
        waitForExtraction(model);
    }

    void searchFindsMatchesWithoutOverlap_data()
    {
        // Each row gives a query, the visible row of every expected match and its start offset,
        // ordered by row and then offset; every match's length equals the query's length.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("starts");
        // Rows: 0 undated "no date, hello", 1 "abab", 2 "aaa", 3 "Hello hello", 4 "HELLO there", 5 photos.
        QTest::newRow("two-letter query twice")
            << QStringLiteral("AB") << QList<int>{1, 1} << QList<int>{0, 2};
        // Matching ignores case: "AB" finds "abab" at 0 and 2. "aa" in "aaa" yields only offset 0,
        // because the next match is sought after the end of the previous one, so offset 1 never
        // matches.
        QTest::newRow("doubled letter in tripled") << QStringLiteral("aa") << QList<int>{2} << QList<int>{0};
        // "no date, hello" has its match at 9, after the nine characters "no date, "; "Hello
        // hello" gives 0 and 6.
        QTest::newRow("upper-case query")
            << QStringLiteral("HELLO") << QList<int>{0, 3, 3, 4} << QList<int>{9, 0, 6, 0};
        QTest::newRow("nothing") << QStringLiteral("zz") << QList<int>{} << QList<int>{};
    }
    void searchFindsMatchesWithoutOverlap()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, starts);
        ChatDetailViewModel model;
        load(model, m_backup, m_summaries[QStringLiteral("Ana")]);
        QSignalSpy results(model.search(), &ConversationSearch::resultsChanged);
        model.search()->search(query);
        QCOMPARE(model.search()->text(), query);
        QCOMPARE(model.search()->resultCount(), rows.size());
        // resultsChanged fires once when a search finds matches, and not at all when the result
        // list stays empty.
        QCOMPARE(results.size(), rows.isEmpty() ? 0 : 1);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(model.search()->results()[i].messageIndex, rows[i]);
            QCOMPARE(model.search()->results()[i].range.start, qsizetype(starts[i]));
            QCOMPARE(model.search()->results()[i].range.length, query.size());
        }
        // The counter starts on the first result, reading "1 of N", or "No results" when nothing
        // matched.
        QCOMPARE(model.search()->counterText(),
                 rows.isEmpty() ? QStringLiteral("No results") : QStringLiteral("1 of %1").arg(rows.size()));
        waitForExtraction(model);
    }

    void nextAndPreviousWrapAround()
    {
        ChatDetailViewModel model;
        load(model, m_backup, m_summaries[QStringLiteral("Ana")]);
        // Calling next with no results leaves the index at 0.
        model.search()->next(); // nothing to step through
        QCOMPARE(model.search()->currentIndex(), 0);
        model.search()->search(QStringLiteral("hello"));
        QCOMPARE(model.search()->resultCount(), 4);
        QSignalSpy current(model.search(), &ConversationSearch::currentIndexChanged);
        // Stepping back from the first of four results wraps to index 3, the match in "HELLO
        // there" on row 4.
        model.search()->previous();
        QCOMPARE(model.search()->currentIndex(), 3);
        QCOMPARE(model.search()->currentRow(), 4);
        // Forward from the last result wraps to 0, then one more step reaches 1: three steps,
        // three currentIndexChanged signals.
        model.search()->next();
        QCOMPARE(model.search()->currentIndex(), 0);
        model.search()->next();
        QCOMPARE(model.search()->currentIndex(), 1);
        QCOMPARE(current.size(), 3);
        QCOMPARE(model.search()->counterText(), QStringLiteral("2 of 4"));
        // Result 1 is the first "hello" in "Hello hello" on row 3, so that row reports itself as
        // the current result.
        QCOMPARE(model.messages()
                     ->data(model.messages()->index(3), MessageListModel::IsCurrentResultRole)
                     .toBool(),
                 true);

        // Narrowing re-runs the search on the visible messages.
        model.dateFilter()->setRange(local(2, 11), local(2, 12));
        QCOMPARE(model.search()->resultCount(), 4); // undated, twice in "Hello hello", "HELLO there"
        // The visible rows are now the undated message (0), "Hello hello" (1) and "HELLO there"
        // (2). Result indices refer to visible rows, so result 1 is on row 1, and the current
        // index goes back to 0.
        QCOMPARE(model.search()->results()[1].messageIndex, 1);
        QCOMPARE(model.search()->currentIndex(), 0);
        model.search()->clear();
        QCOMPARE(model.search()->text(), QString());
        QCOMPARE(model.search()->resultCount(), 0);
        waitForExtraction(model);
    }

    void lastLoadRequestedWins_data()
    {
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("late result dropped") << false;
        QTest::newRow("late error dropped") << true;
    }
    void lastLoadRequestedWins()
    {
        QFETCH(bool, firstFails);
        // Holds the Cy read on its worker thread until the Ben load has finished.
        QSemaphore gate;
        const qint64 heldBack = m_summaries[QStringLiteral("Cy")].id;
        ChatDetailViewModel model;
        // Replaces the model's conversation reader with one that wraps readConversation. The
        // lambda keeps a reference to gate, which is declared before the model and so outlives it.
        model.setConversationReader([&](const ChatSummary &summary, const BackupInfo &backup) {
            // The first load is held back until the second has finished. It is told by its
            // conversation, not by arrival: the pool may start the second read first.
            if (summary.id == heldBack) {
                gate.acquire();
                if (firstFails)
                    throw FileSystemError(QStringLiteral("late failure"));
            }
            return readConversation(summary, backup);
        });
        // Started but not awaited: the Cy load stays blocked in the reader while the Ben load
        // below runs to its end.
        QCoro::Task<> first = model.loadTask(m_backup, m_summaries[QStringLiteral("Cy")]);
        load(model, m_backup, m_summaries[QStringLiteral("Ben")]);
        QCOMPARE(model.chatTitle(), QStringLiteral("Ben"));
        QCOMPARE(model.isLoading(), false);
        // The spies start after Ben is shown, so any emission they catch comes from the released
        // Cy load.
        QSignalSpy chat(&model, &ChatDetailViewModel::chatChanged);
        QSignalSpy error(&model, &ChatDetailViewModel::errorChanged);
        // Lets the Cy read return, or throw when firstFails, after the newer load has already won.
        gate.release();
        waitForTask(std::move(first));
        QCOMPARE(model.chatTitle(), QStringLiteral("Ben"));
        QCOMPARE(model.hasError(), false);
        QCOMPARE(model.isLoading(), false);
        QCOMPARE(chat.size(), 0);
        QCOMPARE(error.size(), 0);
        // The dropped load started no copies: Cy's attachment folder was never created.
        QCOMPARE(QDir(attachmentFolder(m_summaries[QStringLiteral("Cy")].guid)).exists(), false);
    }

    void failedLoadShowsItsError()
    {
        ChatDetailViewModel model;
        BackupInfo missing;
        // A location that does not exist makes the read fail. The failure becomes the model's
        // error, emitted once, with no chat and no rows.
        missing.location = m_home.filePath(QStringLiteral("no-such-snapshot"));
        QSignalSpy error(&model, &ChatDetailViewModel::errorChanged);
        load(model, missing, m_summaries[QStringLiteral("Ana")]);
        QCOMPARE(model.hasError(), true);
        QVERIFY(!model.error()->isEmpty());
        QCOMPARE(error.size(), 1);
        QCOMPARE(model.hasChat(), false);
        QCOMPARE(model.isLoading(), false);
        QCOMPARE(model.messages()->rowCount(), 0);

        // No selection clears the view.
        load(model, m_backup, m_summaries[QStringLiteral("Ben")]);
        // A good load clears the earlier error.
        QCOMPARE(model.hasError(), false);
        // A load with no backup clears the chat and its rows.
        waitForTask(model.loadTask(std::nullopt, m_summaries[QStringLiteral("Ben")]));
        QCOMPARE(model.hasChat(), false);
        QCOMPARE(model.messages()->rowCount(), 0);
    }

    void supersededLoadStopsItsCopies()
    {
        ChatDetailViewModel model;
        load(model, m_backup, m_summaries[QStringLiteral("Cy")]);
        QCOMPARE(model.messageCount(), 60);
        QCOMPARE(model.copies()->total(), 60);
        QSignalSpy finished(&model, &ChatDetailViewModel::extractionFinished);
        // Whether copies are still running at this point depends on timing, so the expected
        // extractionFinished count follows it.
        const bool wasRunning = model.isExtractingAttachments();
        // Switching conversation stops Cy's copies and resets the count to 0 at once.
        load(model, m_backup, m_summaries[QStringLiteral("Ben")]);
        QCOMPARE(model.isExtractingAttachments(), false);
        QCOMPARE(model.copies()->copied(), 0);
        QCOMPARE(finished.size(), wasRunning ? 1 : 0);
        // The stopped work leaves no half-written file behind, and reports nothing to the new load.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(model.copies()->copied(), 0);
        // No file matching *.partial-* may remain in Cy's folder after the stopped copies end.
        const QStringList partial = QDir(attachmentFolder(m_summaries[QStringLiteral("Cy")].guid))
                                        .entryList({QStringLiteral("*.partial-*")}, QDir::Files);
        QCOMPARE(partial, QStringList());
        QCOMPARE(model.chatTitle(), QStringLiteral("Ben"));
    }

    void exportWaitsForTheCopies()
    {
        ChatDetailViewModel model;
        load(model, m_backup, m_summaries[QStringLiteral("Cy")]);
        // filteredChatWhenExtracted completes only after the copies end, so each of the 60
        // attachments has its file by the time the chat is returned.
        const std::optional<Chat> chat = waitForTask(model.filteredChatWhenExtracted());
        QVERIFY(chat);
        QCOMPARE(model.isExtractingAttachments(), false);
        QCOMPARE(model.copies()->copied(), 60);
        QCOMPARE(chat->items.size(), 60);
        for (const Message &message : chat->items)
            QVERIFY2(QFileInfo::exists(message.attachments[0].filePath),
                     qPrintable(message.attachments[0].filePath));

        // A second load finds every copy in place.
        load(model, m_backup, m_summaries[QStringLiteral("Cy")]);
        // init does not run between these loads, so the 60 files from the first load are still
        // there. They count as copied, and no second copy of any is added.
        waitForExtraction(model);
        QCOMPARE(model.copies()->copied(), 60);
        QCOMPARE(QDir(attachmentFolder(model.chatGuid())).entryList(QDir::Files).size(), 60);

        // A conversation without attachments shows no count left over from the one before.
        QSignalSpy progress(model.copies(), &CopyProgress::changed);
        // Ben has no attachments, so the counter drops to 0 of 0 and CopyProgress::changed fires
        // to say so.
        load(model, m_backup, m_summaries[QStringLiteral("Ben")]);
        QCOMPARE(model.copies()->copied(), 0);
        QCOMPARE(model.copies()->total(), 0);
        QVERIFY(!progress.isEmpty());
    }

    // An export waiting for the copies of a conversation the view leaves gets nothing: not the
    // conversation with half its attachments.
    void aWaitForTheCopiesEndsWhenTheViewMovesOn_data()
    {
        QTest::addColumn<bool>("closeTheView");
        QTest::newRow("another conversation") << false;
        QTest::newRow("view closed") << true;
    }
    void aWaitForTheCopiesEndsWhenTheViewMovesOn()
    {
        QFETCH(bool, closeTheView);
        // Made on the heap so the view can be destroyed while the export still waits.
        auto *model = new ChatDetailViewModel;
        load(*model, m_backup, m_summaries[QStringLiteral("Cy")]);
        // The copies report through the event loop, which has not run since they started.
        QVERIFY(model->isExtractingAttachments());
        // Requested while Cy's copies run. The task must end empty once the view leaves Cy,
        // whether the view moves to Ana or is deleted.
        QCoro::Task<std::optional<Chat>> waiting = model->filteredChatWhenExtracted();
        if (closeTheView) {
            delete model;
            model = nullptr;
        } else {
            load(*model, m_backup, m_summaries[QStringLiteral("Ana")]);
        }
        QVERIFY(!waitForTask(std::move(waiting)).has_value());
        if (model) {
            QCOMPARE(model->chatTitle(), QStringLiteral("Ana"));
            waitForExtraction(*model);
            QCOMPARE(model->copies()->copied(), 3);
        }
        // Deleting a null pointer does nothing, so this line serves both cases. Draining the pool
        // and the event queue afterwards keeps any copy from this test from running on into the
        // next one.
        delete model;
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    void sameNamedPicturesKeepTheirOwnCopies()
    {
        ChatDetailViewModel model;
        // The second pass loads Dee again with the first pass's copies already in place; each of
        // the three messages must still map to its own file.
        for (int open = 0; open < 2; ++open) {
            load(model, m_backup, m_summaries[QStringLiteral("Dee")]);
            const std::optional<Chat> chat = waitForTask(model.filteredChatWhenExtracted());
            QVERIFY(chat);
            QCOMPARE(chat->items.size(), 3);
            QSet<QString> files;
            for (int i = 0; i < 3; ++i) {
                const QString file = chat->items[i].attachments[0].filePath;
                files.insert(file);
                QFile copy(file);
                QVERIFY(copy.open(QIODevice::ReadOnly));
                QCOMPARE(copy.readAll(), QByteArray("picture ") + QByteArray::number(i));
            }
            // Three distinct paths, each holding its own bytes "picture 0" to "picture 2", even
            // though all three share the transfer name IMG_0001.JPG.
            QCOMPARE(files.size(), 3);
        }
    }

    void destroyedWhileLoading()
    {
        QSemaphore gate;
        auto *model = new ChatDetailViewModel;
        // The reader blocks on the semaphore, so the read is still running when the model is
        // deleted. gate lives until the end of the test, so the lambda's reference stays valid
        // after the model is gone.
        model->setConversationReader([&](const ChatSummary &summary, const BackupInfo &backup) {
            gate.acquire();
            return readConversation(summary, backup);
        });
        QCoro::Task<> pending = model->loadTask(m_backup, m_summaries[QStringLiteral("Ana")]);
        delete model;
        // Releasing the read only after the delete makes its result arrive for an object that no
        // longer exists.
        gate.release();
        waitForTask(std::move(pending)); // finishes without touching the destroyed object
    }

    void displaySettingsAreStored()
    {
        ChatDetailViewModel model;
        QSignalSpy changed(model.display(), &ConversationDisplay::changed);
        model.display()->setInkSavingEnabled(true);
        // Setting the same value again emits nothing: three distinct changes give three signals.
        model.display()->setInkSavingEnabled(true);
        model.display()->setHideDatesEnabled(true);
        model.display()->setShowContactInIndividualEnabled(true);
        QCOMPARE(changed.size(), 3);
        QCOMPARE(preferences::inkSavingEnabled(), true);
        QCOMPARE(preferences::hideDatesEnabled(), true);
        QCOMPARE(preferences::showContactInIndividualEnabled(), true);
        // A new model reads the stored preferences, and its message list takes ink saving from
        // them.
        ChatDetailViewModel another;
        QCOMPARE(another.display()->inkSavingEnabled(), true);
        QCOMPARE(another.messages()->inkSaving(), true);
    }
};

QUORLIN_TEST_MAIN(ChatDetailViewModelTest)
#include "tst_chatdetailviewmodel.moc"
