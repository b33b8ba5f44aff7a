#include "common/testregistration.h"
#include "model/backupinfo.h"
#include "sample/addressbookbuilder.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/snapshotsession.h"
#include "snapshot/snapshotsessions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

// How the window holds its snapshots open: one session per snapshot, handed out again only while
// what it opened still stands, with each conversation's messages and the address book read once.
class TestSnapshotSessions : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;
    BackupInfo m_backup;

    // Two conversations, one with Maya, one with Noor, both in the address book.
    void writeSnapshot(const QString &folder)
    {
        SnapshotBuilder snapshot(folder);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
        const QStringList numbers{QStringLiteral("+14155550132"), QStringLiteral("+14155550177")};
        for (int c = 0; c < numbers.size(); ++c) {
            const auto [handle, chat] = sms.addOneToOneChat(numbers[c]);
            for (int i = 0; i < 3; ++i) {
                MessageRow row;
                row.guid = QStringLiteral("M-%1-%2").arg(c).arg(i);
                row.text = QStringLiteral("Message %1 to %2").arg(i).arg(numbers[c]);
                row.date = SmsDatabaseBuilder::appleNanoseconds(start.addSecs(60 * (c * 10 + i)));
                row.handleId = handle;
                row.isFromMe = i % 2;
                row.chatIds = {chat};
                sms.addMessage(row);
            }
        }
        AddressBookBuilder book;
        book.addPerson({QStringLiteral("Maya"),
                        QStringLiteral("Chen"),
                        {},
                        {},
                        {QStringLiteral("(415) 555-0132")},
                        {},
                        {}});
        book.addPerson({QStringLiteral("Noor"),
                        QStringLiteral("Haddad"),
                        {},
                        {},
                        {QStringLiteral("415 555 0177")},
                        {},
                        {}});
        book.addTo(snapshot);
        snapshot.write();
    }

    // Makes Manifest.db look rewritten, as a new backup into the same folder would leave it.
    void touchManifest()
    {
        QFile manifest(QDir(m_snapshot).filePath(QStringLiteral("Manifest.db")));
        QVERIFY(manifest.open(QIODevice::ReadWrite));
        QVERIFY(manifest.setFileTime(QFileInfo(manifest).lastModified().addSecs(5),
                                     QFileDevice::FileModificationTime));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        writeSnapshot(m_snapshot);
        m_backup.location = m_snapshot;
        m_backup.deviceName = QStringLiteral("Test iPhone");
    }

    void oneSessionServesTheListAndEveryConversation()
    {
        SnapshotSessions sessions;
        const std::shared_ptr<SnapshotSession> session = sessions.open(m_backup);
        const QList<ChatSummary> summaries = session->chatSummaries(ContactNames::on);
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(session->addressBookReads(), 1);

        QStringList titles;
        for (const ChatSummary &summary : summaries) {
            QCOMPARE(sessions.open(m_backup), session);
            const Chat chat = sessions.open(m_backup)->readConversation(summary, ContactNames::on);
            QCOMPARE(chat.items.size(), 3);
            titles << chat.title;
        }
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Maya Chen"), QStringLiteral("Noor Haddad")}));
        // The list and both conversations were named from one reading of the address book.
        QCOMPARE(session->addressBookReads(), 1);
    }

    void aConversationReadAgainIsTheSameAndNamedAsAsked()
    {
        const std::shared_ptr<SnapshotSession> session = SnapshotSession::open(m_backup);
        const QList<ChatSummary> summaries = session->chatSummaries(ContactNames::off);
        const Chat first = session->readConversation(summaries.first(), ContactNames::off);
        const Chat again = session->readConversation(summaries.first(), ContactNames::off);
        QCOMPARE(again.items.size(), first.items.size());
        for (qsizetype i = 0; i < first.items.size(); ++i) {
            QCOMPARE(again.items[i].message, first.items[i].message);
            QCOMPARE(again.items[i].rawDate, first.items[i].rawDate);
        }
        QCOMPARE(session->addressBookReads(), 0);
        // The remembered messages are named afresh when names are asked for this time.
        const Chat named = session->readConversation(summaries.first(), ContactNames::on);
        QVERIFY(named.title.contains(QLatin1Char(' ')));
        QVERIFY(!named.contacts.isEmpty());
        QVERIFY(first.contacts.isEmpty());
        // Each read is a chat of its own, as a fresh load would make.
        QVERIFY(!(again == first));
    }

    void aSessionNoLongerCurrentIsReplaced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("Manifest.db rewritten") << QStringLiteral("manifest");
        QTest::newRow("forgotten (snapshot deleted)") << QStringLiteral("forget");
    }
    void aSessionNoLongerCurrentIsReplaced()
    {
        QFETCH(QString, change);
        SnapshotSessions sessions;
        const std::shared_ptr<SnapshotSession> before = sessions.open(m_backup);
        QVERIFY(before->isCurrent());
        if (change == QLatin1String("manifest")) {
            touchManifest();
            QVERIFY(!before->isCurrent());
        } else {
            sessions.forget(m_backup.location);
        }
        const std::shared_ptr<SnapshotSession> after = sessions.open(m_backup);
        QVERIFY(after != before);
        QVERIFY(after->isCurrent());
        // The new session reads the snapshot as the old one did.
        QCOMPARE(after->chatSummaries(ContactNames::on).size(), 2);
        QCOMPARE(sessions.open(m_backup), after);
    }

    void aSessionOutlivesClearCache()
    {
        SnapshotSessions sessions;
        const std::shared_ptr<SnapshotSession> session = sessions.open(m_backup);
        const QList<ChatSummary> summaries = session->chatSummaries(ContactNames::on);
        QVERIFY(QDir(m_home.filePath(QStringLiteral("cache"))).removeRecursively());
        // The private copy is made again the next time the session reads.
        QCOMPARE(sessions.open(m_backup), session);
        QCOMPARE(session->readConversation(summaries.last(), ContactNames::on).items.size(), 3);
        QVERIFY(QDir(m_home.filePath(QStringLiteral("cache"))).exists());
    }

    void onlyTheMostRecentSnapshotsStayOpen()
    {
        const QString second = m_home.filePath(QStringLiteral("second"));
        const QString third = m_home.filePath(QStringLiteral("third"));
        writeSnapshot(second);
        writeSnapshot(third);
        BackupInfo secondBackup = m_backup;
        secondBackup.location = second;
        BackupInfo thirdBackup = m_backup;
        thirdBackup.location = third;

        SnapshotSessions sessions;
        const std::shared_ptr<SnapshotSession> first = sessions.open(m_backup);
        const std::shared_ptr<SnapshotSession> two = sessions.open(secondBackup);
        QCOMPARE(sessions.open(m_backup), first); // going back to the one before is free
        const std::shared_ptr<SnapshotSession> three = sessions.open(thirdBackup);
        QCOMPARE(sessions.open(m_backup), first);
        QVERIFY(sessions.open(secondBackup) != two); // the least recently used one was let go
        QCOMPARE(sessions.open(secondBackup)->backup().location, second);
    }

    void aSnapshotThatCannotBeOpenedKeepsNoSession()
    {
        SnapshotSessions sessions;
        BackupInfo missing = m_backup;
        missing.location = m_home.filePath(QStringLiteral("no-such-snapshot"));
        QVERIFY_THROWS_EXCEPTION(std::exception, (void)sessions.open(missing));
        writeSnapshot(missing.location);
        QCOMPARE(sessions.open(missing)->chatSummaries(ContactNames::off).size(), 2);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestSnapshotSessions)
#include "tst_snapshotsessions.moc"
