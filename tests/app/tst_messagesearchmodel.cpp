#include "app/bubblerichtext.h"
#include "app/messagesearchmodel.h"
#include "backup/backupmanifestservice.h"
#include "common/testregistration.h"
#include "model/backupinfo.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/snapshotsession.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::sample;

// The list behind the window's results of the search over every conversation: a page at a time,
// newest first, with the texts a row shows.
class TestMessageSearchModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::shared_ptr<SnapshotSession> m_session;
    static constexpr int matching = 120;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        const QString folder = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(folder);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 handle = sms.addHandle(QStringLiteral("+15550001"));
        ChatRow row = chatRow(QStringLiteral("iMessage;+;chat9"), QStringLiteral("chat9"));
        row.displayName = QStringLiteral("Book <b>club</b>");
        row.handleIds = {handle};
        const qint64 chat = sms.addChat(row);
        const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < matching * 2; ++i) {
            MessageRow message;
            message.guid = QStringLiteral("M%1").arg(i);
            message.text = i % 2 == 0 ? QStringLiteral("Chapter %1 of <i>Dune</i>").arg(i)
                                      : QStringLiteral("Nothing here %1").arg(i);
            message.date = SmsDatabaseBuilder::appleNanoseconds(start.addSecs(60 * i));
            message.handleId = handle;
            message.isFromMe = i % 4 == 0 ? 1 : 0;
            message.chatIds = {chat};
            sms.addMessage(message);
        }
        snapshot.write();
        BackupInfo backup;
        backup.location = folder;
        m_session = SnapshotSession::open(backup);
    }

    void loadsPageByPageNewestFirst()
    {
        MessageSearchModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSession(m_session, ContactNames::off);
        QVERIFY(!model.isLoading());
        model.setQuery(QStringLiteral("\"DUNE\""));
        QVERIFY(model.isLoading());
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.error(), QString());
        // The first search built the index, and said so to the end.
        QCOMPARE(model.indexProgress(), 1.0);
        QVERIFY(!model.isIndexing());
        QCOMPARE(model.rowCount(), MessageSearchModel::pageSize);

        QStringList guids;
        while (model.canFetchMore(QModelIndex())) {
            const int before = model.rowCount();
            model.fetchMore(QModelIndex());
            QVERIFY(model.isLoading());
            QVERIFY(!model.canFetchMore(QModelIndex())); // one page at a time
            QTRY_VERIFY(!model.isLoading());
            // At least one more page (the model tester asks for more as well).
            QVERIFY(model.rowCount() >= std::min(before + MessageSearchModel::pageSize, matching));
        }
        QCOMPARE(model.rowCount(), matching);
        QCOMPARE(model.count(), matching);
        for (int row = 0; row < model.rowCount(); ++row)
            guids << model.data(model.index(row), MessageSearchModel::GuidRole).toString();
        QCOMPARE(guids.first(), QStringLiteral("M%1").arg(matching * 2 - 2));
        QCOMPARE(guids.last(), QStringLiteral("M0"));
        QCOMPARE(QSet<QString>(guids.cbegin(), guids.cend()).size(), matching);
    }

    void rowsShowTheMessageAndItsConversation()
    {
        MessageSearchModel model;
        model.setSession(m_session, ContactNames::off);
        model.setQuery(QStringLiteral("chapter 4 "));
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex row = model.index(0);
        QCOMPARE(row.data(MessageSearchModel::ChatTitleRole).toString(), QStringLiteral("Book <b>club</b>"));
        QCOMPARE(row.data(MessageSearchModel::SenderRole).toString(), QStringLiteral("Me"));
        QCOMPARE(row.data(MessageSearchModel::GuidRole).toString(), QStringLiteral("M4"));
        QCOMPARE(row.data(MessageSearchModel::SnippetRole).toString(),
                 QStringLiteral("Chapter 4 of <i>Dune</i>"));
        QCOMPARE(row.data(MessageSearchModel::FirstMatchStartRole).toLongLong(), 0);
        QCOMPARE(row.data(MessageSearchModel::DateRole).toDateTime(),
                 QDateTime(QDate(2024, 1, 1), QTime(8, 4), Qt::UTC));
        QVERIFY(!row.data(MessageSearchModel::DateTextRole).toString().isEmpty());
        // The highlight is made from escaped text, as a bubble's is.
        const QString rich = row.data(MessageSearchModel::SnippetRichTextRole).toString();
        QCOMPARE(rich, bubbleRichText(QStringLiteral("Chapter 4 of <i>Dune</i>"), {{0, 10}}, std::nullopt));
        QVERIFY(rich.contains(QStringLiteral("&lt;i&gt;")));
        QVERIFY(rich.contains(QString::fromLatin1(highlightColor)));
        const QString accessible = row.data(MessageSearchModel::AccessibleNameRole).toString();
        QVERIFY2(accessible.startsWith(QStringLiteral("Book <b>club</b>, from Me, ")),
                 qPrintable(accessible));
        QVERIFY(accessible.endsWith(QStringLiteral(": Chapter 4 of <i>Dune</i>")));
        QCOMPARE(model.hitAt(0)->message.guid, QStringLiteral("M4"));
        QVERIFY(!model.hitAt(1));
    }

    void aSnapshotThatCannotBeReadGivesAnError()
    {
        const QString folder = m_home.filePath(QStringLiteral("gone"));
        SnapshotBuilder snapshot(folder);
        snapshot.sms().addHandle(QStringLiteral("+15550002"));
        snapshot.write();
        BackupInfo backup;
        backup.location = folder;
        const std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        // The stored Messages database disappears under the open snapshot.
        const std::optional<StoredFile> stored =
            session->manifest()->storedFileForRelativePath(QStringLiteral("Library/SMS/sms.db"));
        QVERIFY(stored);
        QVERIFY(QFile::remove(stored->path));

        MessageSearchModel model;
        model.setSession(session, ContactNames::off);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Search messages failed: ")));
        model.setQuery(QStringLiteral("anything"));
        QTRY_VERIFY(!model.isLoading());
        QVERIFY(!model.error().isEmpty());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.canFetchMore(QModelIndex()));
    }

    void aNewQueryReplacesTheResults()
    {
        MessageSearchModel model;
        QSignalSpy counts(&model, &MessageSearchModel::countChanged);
        model.setSession(m_session, ContactNames::off);
        model.setQuery(QStringLiteral("nothing here"));
        // Overtaken at once: only the second search's results arrive.
        model.setQuery(QStringLiteral("nothing here 13"));
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.rowCount(), 6); // the odd messages 13, 131, 133, 135, 137 and 139
        model.setQuery(QString());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.isLoading());
        QVERIFY(!model.canFetchMore(QModelIndex()));
        model.setQuery(QStringLiteral("no such words"));
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(counts.count() >= 2);
        model.setSession(nullptr, ContactNames::off);
        QCOMPARE(model.rowCount(), 0);
    }
};

QUORLIN_TEST_MAIN(TestMessageSearchModel)
#include "tst_messagesearchmodel.moc"
