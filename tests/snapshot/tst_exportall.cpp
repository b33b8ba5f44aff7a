#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/addressbookbuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/exportall.h"
#include "snapshot/snapshotsession.h"
#include "support/quorlinerror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::sample;
using quorlin::testing::readFile;

namespace {

// One conversation of a generated snapshot: its identifier, display name and message count, and
// how many messages came later, after those of every conversation (as a later backup of the same
// phone has them: the earlier rows keep their ids).
struct Conversation {
    QString identifier;
    std::optional<QString> displayName;
    int messages = 2;
    int later = 0;
    bool edited = false; // its first message was edited after it was sent
};

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Every conversation of a snapshot into one folder: names, the record, updates and cancelling.
class TestExportAll : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    int m_snapshots = 0;

    // A new snapshot of the same phone; conversation i has row id i + 1 and newer messages the
    // later it comes.
    QString snapshot(const QList<Conversation> &conversations,
                     const std::optional<AddressBookBuilder::Person> &person = std::nullopt)
    {
        const QString folder = m_home.filePath(QStringLiteral("snapshots/%1").arg(++m_snapshots));
        SnapshotBuilder builder(folder);
        SmsDatabaseBuilder &sms = builder.sms();
        const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        const auto addMessage = [&sms, &start, &conversations](int c, int i, const QString &identifier) {
            MessageRow message;
            message.guid = QStringLiteral("M-%1-%2").arg(c).arg(i);
            message.text = QStringLiteral("Message %1 in %2").arg(i).arg(identifier);
            if (conversations[c].edited && i == 0) {
                message.text = QStringLiteral("Edited in %1").arg(identifier);
                message.dateEdited = SmsDatabaseBuilder::appleNanoseconds(start.addDays(30));
            }
            message.date = SmsDatabaseBuilder::appleNanoseconds(start.addDays(c).addSecs(60 * i));
            message.handleId = c + 1;
            message.chatIds = {c + 1};
            sms.addMessage(message);
        };
        for (int c = 0; c < conversations.size(); ++c) {
            const Conversation &conversation = conversations[c];
            sms.addOneToOneChat(conversation.identifier,
                                conversation.displayName); // chat row id c + 1, as the messages expect
            for (int i = 0; i < conversation.messages; ++i)
                addMessage(c, i, conversation.identifier);
        }
        for (int c = 0; c < conversations.size(); ++c) {
            for (int i = 0; i < conversations[c].later; ++i)
                addMessage(c, conversations[c].messages + i, conversations[c].identifier);
        }
        if (person) {
            AddressBookBuilder book;
            book.addPerson(*person);
            book.addTo(builder);
        }
        builder.write();
        return folder;
    }

    static QList<Conversation> fourConversations()
    {
        return {{QStringLiteral("+15550001"), QStringLiteral("Maya Chen")},
                {QStringLiteral("+15550002"), QStringLiteral("maya chen")},
                {QStringLiteral("+15550003"), QStringLiteral("Maya Chen")},
                {QStringLiteral("+15550004"), QStringLiteral("Trip 5/12: Lisbon \U0001F30D")}};
    }

    ExportSummary exportAll(const QString &snapshotFolder, const QString &folder,
                            ExportFormat format = ExportFormat::text, ContactNames names = ContactNames::off)
    {
        ExportAllSettings settings;
        settings.format = format;
        settings.folder = folder;
        settings.names = names;
        ExportAllRun run(SnapshotSession::openFolder(snapshotFolder), settings);
        return run.run();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    }

    // Equal titles, compared case-insensitively, are numbered in conversation id order; a file
    // someone else left in the folder is never replaced.
    void namesAndSummary()
    {
        const QString folder = m_home.filePath(QStringLiteral("names"));
        quorlin::testing::writeBytes(folder + QStringLiteral("/Trip 5-12- Lisbon \U0001F30D.txt"), "mine");
        const ExportSummary summary = exportAll(snapshot(fourConversations()), folder);
        QCOMPARE(entriesOf(folder),
                 (QStringList{QStringLiteral(".quorlin-export.json"), QStringLiteral("Maya Chen (3).txt"),
                              QStringLiteral("Maya Chen.txt"),
                              QStringLiteral("Trip 5-12- Lisbon \U0001F30D (2).txt"),
                              QStringLiteral("Trip 5-12- Lisbon \U0001F30D.txt"),
                              QStringLiteral("maya chen (2).txt")}));
        QCOMPARE(readFile(folder + QStringLiteral("/Trip 5-12- Lisbon \U0001F30D.txt")), QByteArray("mine"));
        QVERIFY(readFile(folder + QStringLiteral("/Maya Chen.txt")).contains("With: Maya Chen (+15550001)"));
        QVERIFY(
            readFile(folder + QStringLiteral("/Maya Chen (3).txt")).contains("With: Maya Chen (+15550003)"));
        // The record names the phone only by a digest of its identifier.
        const QByteArray record = readFile(folder + QStringLiteral("/.quorlin-export.json"));
        QVERIFY(!record.contains(DeviceValues().udid.toUtf8()));
        QVERIFY(record.contains(
            QCryptographicHash::hash(DeviceValues().udid.toUtf8(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(summary.conversations, 4);
        QCOMPARE(summary.messages, 8);
        QCOMPARE(summary.unchanged, 0);
        QCOMPARE(summary.files.size(), 4);
        QVERIFY(!summary.cancelled);
        QCOMPARE(
            exportSummaryText(summary, QLocale(QLocale::English)),
            QStringLiteral("Exported 4 conversations (8 messages, 0 attachments); 0 attachments missing; "
                           "0 unchanged."));
    }

    void summaryText_data()
    {
        QTest::addColumn<int>("conversations");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<int>("missing");
        QTest::addColumn<QString>("text");
        QTest::newRow("singular")
            << 1 << 1 << 1 << 1
            << "Exported 1 conversation (1 message, 1 attachment); 1 attachment missing; "
               "0 unchanged.";
        QTest::newRow("plural") << 3 << 1086 << 11 << 2
                                << "Exported 3 conversations (1,086 messages, 11 attachments); 2 attachments "
                                   "missing; 0 unchanged.";
    }

    void summaryText()
    {
        QFETCH(int, conversations);
        QFETCH(int, messages);
        QFETCH(int, attachments);
        QFETCH(int, missing);
        QFETCH(QString, text);
        ExportSummary summary;
        summary.conversations = conversations;
        summary.messages = messages;
        summary.attachments = attachments;
        summary.missingAttachments = missing;
        QCOMPARE(exportSummaryText(summary, QLocale(QLocale::English, QLocale::UnitedStates)), text);
    }

    // A second run rewrites only the conversation with a new message; a renamed conversation keeps
    // its file name; a conversation gone from the snapshot stays on disk as stale.
    void incremental()
    {
        const QString folder = m_home.filePath(QStringLiteral("incremental"));
        QList<Conversation> conversations = fourConversations();
        QCOMPARE(exportAll(snapshot(conversations), folder).conversations, 4);
        const QString untouched = folder + QStringLiteral("/maya chen (2).txt");
        const QDateTime untouchedTime = QFileInfo(untouched).lastModified();

        conversations[0].later = 1;
        ExportSummary second = exportAll(snapshot(conversations), folder);
        QCOMPARE(second.conversations, 1);
        QCOMPARE(second.unchanged, 3);
        QCOMPARE(second.messages, 3);
        QCOMPARE(second.files.size(), 4);
        QVERIFY(readFile(folder + QStringLiteral("/Maya Chen.txt")).contains("Message 2 in +15550001"));
        QCOMPARE(QFileInfo(untouched).lastModified(), untouchedTime);

        conversations[1].edited = true;
        const ExportSummary edited = exportAll(snapshot(conversations), folder);
        QCOMPARE(edited.conversations, 1);
        QCOMPARE(edited.unchanged, 3);
        QVERIFY(readFile(untouched).contains("Edited in +15550002"));

        conversations[0].displayName = QStringLiteral("Maya C.");
        conversations.removeLast();
        const ExportSummary third = exportAll(snapshot(conversations), folder);
        QCOMPARE(third.conversations, 1);
        QCOMPARE(third.unchanged, 2);
        QVERIFY(readFile(folder + QStringLiteral("/Maya Chen.txt")).contains("With: Maya C. (+15550001)"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Maya C..txt")));
        QCOMPARE(third.stale.size(), 1);
        QCOMPARE(third.stale.first().title, QStringLiteral("Trip 5/12: Lisbon \U0001F30D"));
        QVERIFY(QFileInfo::exists(third.stale.first().path));

        // Another format is another export: everything is written, under the recorded names.
        const ExportSummary csv = exportAll(snapshot(conversations), folder, ExportFormat::csv);
        QCOMPARE(csv.conversations, 3);
        QCOMPARE(csv.unchanged, 0);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Maya Chen.csv")));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Maya Chen.txt")));
    }

    // With names on, a name changed in the address book rewrites what shows it; the file keeps its name.
    void contactNamesChange()
    {
        const QString folder = m_home.filePath(QStringLiteral("names-on"));
        const QList<Conversation> conversations{{QStringLiteral("+14155550101"), std::nullopt},
                                                {QStringLiteral("+14155550102"), std::nullopt}};
        const auto person = [](const char *last) {
            return AddressBookBuilder::Person{QStringLiteral("Maya"),
                                              QString::fromLatin1(last),
                                              {},
                                              {},
                                              {QStringLiteral("(415) 555-0101")},
                                              {},
                                              {}};
        };
        const ExportSummary first =
            exportAll(snapshot(conversations, person("Chen")), folder, ExportFormat::text, ContactNames::on);
        QCOMPARE(first.conversations, 2);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Maya Chen.txt")));

        const ExportSummary same =
            exportAll(snapshot(conversations, person("Chen")), folder, ExportFormat::text, ContactNames::on);
        QCOMPARE(same.unchanged, 2);

        const ExportSummary renamed =
            exportAll(snapshot(conversations, person("Lee")), folder, ExportFormat::text, ContactNames::on);
        QCOMPARE(renamed.conversations, 2);
        QVERIFY(
            readFile(folder + QStringLiteral("/Maya Chen.txt")).contains("With: Maya Lee (+14155550101)"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Maya Lee.txt")));
    }

    // Cancelling stops after the conversation being written: only whole files and a record of
    // them, from which the next run goes on.
    void cancelled()
    {
        const QString folder = m_home.filePath(QStringLiteral("cancelled"));
        const QString source = snapshot(fourConversations());
        ExportAllSettings settings;
        settings.format = ExportFormat::pdf;
        settings.folder = folder;
        settings.names = ContactNames::off;
        ExportAllRun run(SnapshotSession::openFolder(source), settings);
        QStringList started;
        run.setProgressCallback([&run, &started](const ExportAllProgress &progress) {
            if (started.isEmpty() || started.last() != progress.title)
                started.append(progress.title);
            if (progress.index == 1)
                run.cancel();
        });
        const ExportSummary summary = run.run();
        QVERIFY(summary.cancelled);
        QCOMPARE(summary.conversations, 2);
        QCOMPARE(started.size(), 2);
        const QStringList written = entriesOf(folder);
        QCOMPARE(written.size(), 3);
        for (const ExportedConversation &file : summary.files) {
            QVERIFY(written.contains(QFileInfo(file.path).fileName()));
            QVERIFY(readFile(file.path).startsWith("%PDF"));
            QVERIFY(readFile(file.path).trimmed().endsWith("%%EOF"));
        }
        const QJsonObject record =
            QJsonDocument::fromJson(readFile(folder + QStringLiteral("/.quorlin-export.json"))).object();
        QCOMPARE(record.value(QStringLiteral("conversations")).toArray().size(), 2);

        const ExportSummary rest = exportAll(source, folder, ExportFormat::pdf);
        QCOMPARE(rest.conversations, 2);
        QCOMPARE(rest.unchanged, 2);
        QCOMPARE(entriesOf(folder).size(), 5);
    }

    // The folder is refused when it lies inside the snapshot or holds another phone's export.
    void refusals()
    {
        const QString source = snapshot({{QStringLiteral("+15550009"), std::nullopt}});
        QVERIFY_THROWS_EXCEPTION(FileSystemError, exportAll(source, source + QStringLiteral("/out")));
        QVERIFY(!QFileInfo::exists(source + QStringLiteral("/out")));

        const QString folder = m_home.filePath(QStringLiteral("other-phone"));
        quorlin::testing::writeBytes(folder + QStringLiteral("/.quorlin-export.json"),
                                     R"({"version":1,"phone":"0123456789abcdef","conversations":[]})");
        QVERIFY_THROWS_EXCEPTION(FileSystemError, exportAll(source, folder));
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral(".quorlin-export.json")});
    }

    // A record edited to point outside the folder is not followed.
    void recordCannotLeadOutside()
    {
        const QString source = snapshot({{QStringLiteral("+15550010"), QStringLiteral("Sam")}});
        const QString folder = m_home.filePath(QStringLiteral("edited/out"));
        quorlin::testing::writeBytes(
            folder + QStringLiteral("/.quorlin-export.json"),
            R"({"version":1,"phone":"","conversations":[{"id":"1","name":"../escape","file":"../escape.txt","fingerprint":""}]})");
        const ExportSummary summary = exportAll(source, folder);
        QCOMPARE(summary.conversations, 1);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Sam.txt")));
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("edited/escape.txt"))));
    }
};

QUORLIN_TEST_MAIN(TestExportAll)
#include "tst_exportall.moc"
