#include "app/storagesettings.h"
#include "backup/backupmanifestservice.h"
#include "backup/decryptedfiles.h"
#include "backup/smsdatabasecache.h"
#include "common/testregistration.h"
#include "model/backupinfo.h"
#include "sample/archivedbodies.h"
#include "sample/pollpayloads.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/messageindex.h"
#include "snapshot/snapshotsession.h"
#include "support/sqlitedatabase.h"
#include "support/supportfolders.h"
#include "support/textsearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace quorlin;
using namespace quorlin::sample;

namespace {

// Texts in many scripts and cases, some whose lower-case form is longer or shorter than they are.
const QStringList corpus{
    QStringLiteral("Hello World"),
    QStringLiteral("HELLO there, hello again"),
    QStringLiteral("Die Straße ist lang"),
    QStringLiteral("STRASSE"),
    QStringLiteral("İstanbul İZMİR"),
    QStringLiteral("日本語のテキストです"),
    QStringLiteral("emoji 😀👍🏽 party 😀"),
    QStringLiteral("café crème"),
    QStringLiteral("cafe creme"),
    QStringLiteral("ΣΊΣΥΦΟΣ and σίσυφος"),
    QStringLiteral("aaa"),
    QStringLiteral("the ﬁle is here"),
    QStringLiteral("say \"quoted\" words"),
    QStringLiteral("line one\nline two"),
};
// Only in an archived body, and only in an attachment's name.
const QString archivedText = QStringLiteral("Archived greeting from Zürich");
// Texts that no conversation links to, by guid: from a delivery service, and with no sender.
const QHash<QString, QString> orphanTexts{
    {QStringLiteral("ORPHAN"), QStringLiteral("Your parcel is at the depot")},
    {QStringLiteral("NOBODY"), QStringLiteral("Depot closes at six")}};
const QString attachmentName = QStringLiteral("Invoice-March.pdf");
// A link preview: its address is the text, its page's title ("Example page") is found too.
const QString linkAddress = QStringLiteral("https://example.com/trip");
const QString linkTitle = QStringLiteral("Example page");

QDateTime dayAt(int index)
{
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(3600 * index);
}

// Every message a search finds, over all its pages.
QList<MessageHit> allHits(SnapshotSession &session, const QString &query, int pageSize)
{
    QList<MessageHit> hits;
    std::optional<MessageSearchCursor> after;
    for (int pages = 0; pages < 100; ++pages) {
        const SnapshotSession::MessageSearchPage page =
            session.searchMessages(query, pageSize, after, ContactNames::off);
        hits += page.hits;
        if (!page.next)
            break;
        after = page.next;
    }
    return hits;
}

QStringList filesBelow(const QString &root, const QString &ending)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(ending))
            files << path;
    }
    return files;
}

} // namespace

// The search over every conversation: it finds what the conversation search finds, in every
// script, newest first and page by page, and keeps its index only where the database copy lives.
class TestMessageIndex : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    BackupInfo m_backup;
    std::shared_ptr<SnapshotSession> m_session;

    BackupInfo writeSnapshot(const QString &name, const std::optional<EncryptionSettings> &encryption = {})
    {
        const QString folder = m_home.filePath(name);
        SnapshotBuilder snapshot(folder);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [handle, chat] =
            sms.addOneToOneChat(QStringLiteral("+14155550132"), QStringLiteral("Trip planning"));
        for (qsizetype i = 0; i < corpus.size(); ++i) {
            MessageRow row;
            row.guid = QStringLiteral("T%1").arg(i);
            row.text = corpus.at(i);
            row.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(int(i)));
            row.handleId = handle;
            row.isFromMe = i % 2;
            row.chatIds = {chat};
            sms.addMessage(row);
        }
        MessageRow archived;
        archived.guid = QStringLiteral("ARCHIVED");
        archived.attributedBody = typedStreamAttributedBody(archivedText);
        archived.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(100));
        archived.handleId = handle;
        archived.chatIds = {chat};
        sms.addMessage(archived);
        MessageRow withFile;
        withFile.guid = QStringLiteral("FILE");
        withFile.text = QStringLiteral("\uFFFC");
        withFile.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(101));
        withFile.isFromMe = 1;
        withFile.cacheHasAttachments = 1;
        withFile.chatIds = {chat};
        const qint64 fileMessage = sms.addMessage(withFile);
        AttachmentRow file;
        file.guid = QStringLiteral("A1");
        file.filename = QStringLiteral("~/Library/SMS/Attachments/aa/00/A1/") + attachmentName;
        file.transferName = attachmentName;
        file.mimeType = QStringLiteral("application/pdf");
        sms.addAttachment(fileMessage, file);
        MessageRow link;
        link.guid = QStringLiteral("LINK");
        link.text = linkAddress;
        link.payloadData = linkPayloadData(linkAddress);
        link.balloonBundleId = QStringLiteral("com.apple.messages.URLBalloonProvider");
        link.cacheHasAttachments = 1;
        link.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(103));
        link.chatIds = {chat};
        const qint64 linkMessage = sms.addMessage(link);
        AttachmentRow preview;
        preview.guid = QStringLiteral("A2");
        preview.filename = QStringLiteral("~/Library/SMS/Attachments/bb/00/A2/A2.pluginPayloadAttachment");
        preview.transferName = QStringLiteral("A2.pluginPayloadAttachment");
        preview.uti = QStringLiteral("com.apple.messages.URLBalloonProvider");
        sms.addAttachment(linkMessage, preview);
        // A tapback quotes the text it reacts to, but is no message of its own.
        MessageRow tapback;
        tapback.guid = QStringLiteral("TAPBACK");
        tapback.text = QStringLiteral("Loved “Hello World”");
        tapback.associatedMessageGuid = QStringLiteral("p:0/T0");
        tapback.associatedMessageType = 2000;
        tapback.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(102));
        tapback.chatIds = {chat};
        sms.addMessage(tapback);
        // Nor is a vote on a poll, whatever text its row holds.
        MessageRow vote = tapback;
        vote.guid = QStringLiteral("VOTE");
        vote.text = QStringLiteral("Hello World");
        vote.associatedMessageType = 4000;
        vote.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        sms.addMessage(vote);
        // Texts that no conversation links to: one from a delivery service, one with no sender.
        const qint64 courier = sms.addHandle(QStringLiteral("+14155550199"));
        MessageRow parcel;
        parcel.guid = QStringLiteral("ORPHAN");
        parcel.text = orphanTexts.value(QStringLiteral("ORPHAN"));
        parcel.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(104));
        parcel.handleId = courier;
        sms.addMessage(parcel);
        MessageRow nobody;
        nobody.guid = QStringLiteral("NOBODY");
        nobody.text = orphanTexts.value(QStringLiteral("NOBODY"));
        nobody.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(105));
        sms.addMessage(nobody);
        if (encryption)
            snapshot.setEncryption(*encryption);
        snapshot.write();
        BackupInfo backup;
        backup.location = folder;
        backup.deviceName = QStringLiteral("Test iPhone");
        return backup;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qunsetenv("XDG_RUNTIME_DIR");
        m_backup = writeSnapshot(QStringLiteral("snapshot"));
        m_session = SnapshotSession::open(m_backup);
    }

    void cleanupTestCase()
    {
        m_session.reset();
        removeDecryptedFiles();
    }

    void findsWhatTheConversationSearchFinds_data()
    {
        QTest::addColumn<QString>("query");
        const QStringList queries{
            QStringLiteral("hello"),
            QStringLiteral("HELLO"),
            QStringLiteral("\"hello world\""),
            QStringLiteral("lo w"),
            QStringLiteral("straße"),
            QStringLiteral("ss"),
            QStringLiteral("strasse"),
            QStringLiteral("istanbul"),
            QStringLiteral("i̇stanbul"),
            QStringLiteral("İzmir"),
            QStringLiteral("本語"),
            QStringLiteral("本語のテ"),
            QStringLiteral("😀"),
            QStringLiteral("😀👍🏽"),
            QStringLiteral("party 😀"),
            QStringLiteral("é"),
            QStringLiteral("CAFÉ"),
            QStringLiteral("cafe"),
            QStringLiteral("σίσυφος"),
            QStringLiteral("ΣΊΣ"),
            QStringLiteral("aa"),
            QStringLiteral("a"),
            QStringLiteral("ﬁle"),
            QStringLiteral("file"),
            QStringLiteral("\"quoted\""),
            QStringLiteral("\"quoted"),
            QStringLiteral("one\nline"),
            QStringLiteral("zürich"),
            QStringLiteral("invoice-m"),
            QStringLiteral("nothing like this"),
            QStringLiteral("EXAMPLE PAGE"),
            QStringLiteral("example.com"),
            QStringLiteral("payload"),
            QString::fromUtf16(u"xab\0cd", 6),
            QStringLiteral("\"*\" OR x"),
        };
        for (const QString &query : queries)
            QTest::newRow(query.toUtf8().constData()) << query;
    }

    void findsWhatTheConversationSearchFinds()
    {
        QFETCH(QString, query);
        const QString needle = normalizedSearchQuery(query);
        // What the conversation search would find in each message, newest first.
        QList<std::pair<QString, QList<TextRange>>> expected;
        for (const QString &guid : {QStringLiteral("NOBODY"), QStringLiteral("ORPHAN")})
            if (const QList<TextRange> found = findMatches(orphanTexts.value(guid), needle); !found.isEmpty())
                expected.append({guid, found});
        if (const QList<TextRange> found = findMatches(linkAddress, needle); !found.isEmpty())
            expected.append({QStringLiteral("LINK"), found});
        else if (!findMatches(linkTitle, needle).isEmpty())
            expected.append({QStringLiteral("LINK"), {}});
        if (!findMatches(attachmentName, needle).isEmpty())
            expected.append({QStringLiteral("FILE"), {}});
        if (const QList<TextRange> found = findMatches(archivedText, needle); !found.isEmpty())
            expected.append({QStringLiteral("ARCHIVED"), found});
        for (qsizetype i = corpus.size() - 1; i >= 0; --i) {
            if (const QList<TextRange> found = findMatches(corpus.at(i), needle); !found.isEmpty())
                expected.append({QStringLiteral("T%1").arg(i), found});
        }

        for (const int pageSize : {1000, 2}) {
            QList<std::pair<QString, QList<TextRange>>> actual;
            for (const MessageHit &hit : allHits(*m_session, query, pageSize)) {
                actual.append({hit.message.guid, hit.message.bodyMatches});
                if (!orphanTexts.contains(hit.message.guid))
                    QCOMPARE(hit.chatTitle, QStringLiteral("Trip planning"));
                // The snippet shows the same matches in the same text, on one line.
                const QString &guid = hit.message.guid;
                QString source = guid == QLatin1String("LINK")
                                     ? (hit.message.bodyMatches.isEmpty() ? linkTitle : linkAddress)
                                 : guid == QLatin1String("FILE")     ? attachmentName
                                 : guid == QLatin1String("ARCHIVED") ? archivedText
                                 : orphanTexts.contains(guid)        ? orphanTexts.value(guid)
                                                                     : corpus.at(guid.mid(1).toInt());
                const QList<TextRange> inSource = findMatches(source, needle);
                source.replace(QLatin1Char('\n'), QLatin1Char(' '));
                QCOMPARE(hit.message.snippet.text, source);
                QCOMPARE(hit.message.snippet.matches, inSource);
            }
            QCOMPARE(actual, expected);
        }
    }

    void namesTheConversationSenderAndDate()
    {
        const SnapshotSession::MessageSearchPage page =
            m_session->searchMessages(QStringLiteral("straße"), 10, std::nullopt, ContactNames::off);
        QCOMPARE(page.hits.size(), 1);
        const MessageHit &hit = page.hits.first();
        QCOMPARE(hit.message.guid, QStringLiteral("T2"));
        QCOMPARE(hit.sender, QStringLiteral("+14155550132"));
        QCOMPARE(hit.message.date(), std::optional<QDateTime>(dayAt(2)));
        QCOMPARE(hit.message.snippet.text, corpus.at(2));
        QCOMPARE(hit.message.snippet.matches, (QList<TextRange>{{4, 6}}));
        QVERIFY(!page.next);

        const MessageHit mine =
            m_session->searchMessages(QStringLiteral("STRASSE"), 10, std::nullopt, ContactNames::off)
                .hits.first();
        QCOMPARE(mine.sender, QStringLiteral("Me"));
        QCOMPARE(mine.chatId, hit.chatId);
        // Empty queries, and quotes around nothing, find nothing.
        for (const QString &empty : {QString(), QStringLiteral("\"\"")})
            QVERIFY(m_session->searchMessages(empty, 10, std::nullopt, ContactNames::off).hits.isEmpty());
    }

    // Messages outside any conversation are found too, under the list's entry of their sender.
    void findsMessagesOutsideAnyConversation()
    {
        const QList<ChatSummary> entries = m_session->chatSummaries(ContactNames::off);
        const SnapshotSession::MessageSearchPage page =
            m_session->searchMessages(QStringLiteral("depot"), 10, std::nullopt, ContactNames::off);
        QCOMPARE(page.hits.size(), 2);
        QCOMPARE(page.hits[0].message.guid, QStringLiteral("NOBODY")); // newest first
        QCOMPARE(page.hits[1].message.guid, QStringLiteral("ORPHAN"));
        for (const MessageHit &hit : page.hits) {
            const auto entry =
                std::find_if(entries.cbegin(), entries.cend(),
                             [&](const ChatSummary &summary) { return summary.id == hit.chatId; });
            QVERIFY2(entry != entries.cend(), qPrintable(hit.message.guid));
            QVERIFY(entry->orphanedHandle.has_value());
            QCOMPARE(hit.chatTitle, entry->title());
            // The entry opens with the message in it.
            QVERIFY(m_session->findConversation(hit.chatId).has_value());
        }
        QCOMPARE(page.hits[1].chatTitle, QStringLiteral("+14155550199"));
    }

    void snippetsCutLongTextsAroundTheMatch()
    {
        const QString text =
            QString(200, QLatin1Char('x')) + QStringLiteral("\nNEEDLE😀") + QString(300, QLatin1Char('y'));
        const QList<TextRange> matches = findMatches(text, QStringLiteral("needle"));
        const TextSnippet snippet = makeSnippet(text, matches);
        QVERIFY(snippet.text.startsWith(QStringLiteral("…")));
        QVERIFY(snippet.text.endsWith(QStringLiteral("…")));
        QVERIFY(!snippet.text.contains(QLatin1Char('\n')));
        QCOMPARE(snippet.matches.size(), 1);
        QCOMPARE(snippet.text.mid(snippet.matches.first().start, 6), QStringLiteral("NEEDLE"));
        // A cut never splits the emoji's two halves.
        const TextSnippet atEmoji = makeSnippet(QStringLiteral("ab😀cd"), {{0, 1}}, 0, 3);
        QCOMPARE(atEmoji.text, QStringLiteral("ab😀…"));
    }

    void buildsOnceAndAgainWhenTheSourceChanges()
    {
        const BackupInfo backup = writeSnapshot(QStringLiteral("changing"));
        std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        QList<std::pair<qint64, qint64>> progress;
        const auto record = [&progress](qint64 done, qint64 total) { progress.append({done, total}); };
        QCOMPARE(
            session->searchMessages(QStringLiteral("brand new"), 10, std::nullopt, ContactNames::off, record)
                .hits.size(),
            0);
        QCOMPARE(session->messageIndex().builds(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first, progress.last().second);
        const QString indexPath = session->messageIndex().path();
        QVERIFY(indexPath.startsWith(smsDatabaseCacheFolder() + QLatin1Char('/')));
        QVERIFY(QFileInfo(indexPath).isFile());

        // Nothing changed: neither this session nor a new program's builds again.
        QCOMPARE(
            session->searchMessages(QStringLiteral("hello"), 10, std::nullopt, ContactNames::off).hits.size(),
            2);
        QCOMPARE(session->messageIndex().builds(), 1);
        {
            const std::shared_ptr<SnapshotSession> later = SnapshotSession::open(backup);
            QCOMPARE(later->searchMessages(QStringLiteral("hello"), 10, std::nullopt, ContactNames::off)
                         .hits.size(),
                     2);
            QCOMPARE(later->messageIndex().builds(), 0);
        }

        // The phone's database gains a message, as a new backup into this folder would leave it.
        const std::optional<StoredFile> stored =
            session->manifest()->storedFileForRelativePath(QStringLiteral("Library/SMS/sms.db"));
        QVERIFY(stored);
        {
            SqliteDatabase db(stored->path, SqliteDatabase::Mode::readWriteCreate);
            db.execute(QStringLiteral("INSERT INTO message (guid, text, date, is_from_me) "
                                      "VALUES ('NEW', 'A brand new message', 0, 1)"));
            db.execute(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) "
                                      "SELECT 1, ROWID FROM message WHERE guid = 'NEW'"));
        }
        QFile file(stored->path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QFileInfo(file).lastModified().addSecs(5), QFileDevice::FileModificationTime));
        file.close();

        const QList<MessageHit> found = allHits(*session, QStringLiteral("brand new"), 10);
        QCOMPARE(session->messageIndex().builds(), 2);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().message.guid, QStringLiteral("NEW"));
        QVERIFY(!found.first().message.date());
        // The old index was replaced, not left beside the new one.
        QCOMPARE(filesBelow(smsDatabaseCacheFolder(), QStringLiteral("-search")).size(), 2);
    }

    void aCancelledBuildLeavesNothing()
    {
        const BackupInfo backup = writeSnapshot(QStringLiteral("cancelled"));
        const std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        const QStringList before = filesBelow(smsDatabaseCacheFolder(), QStringLiteral("-search"));
        std::atomic<bool> cancel{true};
        const SnapshotSession::MessageSearchPage page = session->searchMessages(
            QStringLiteral("hello"), 10, std::nullopt, ContactNames::off, {}, &cancel);
        QVERIFY(page.hits.isEmpty());
        QCOMPARE(session->messageIndex().builds(), 0);
        // No index, and no partial one either.
        for (const QString &path : filesBelow(smsDatabaseCacheFolder(), QString()))
            QVERIFY2(!path.contains(QStringLiteral(".partial-")), qPrintable(path));
        QCOMPARE(filesBelow(smsDatabaseCacheFolder(), QStringLiteral("-search")), before);
        cancel = false;
        QCOMPARE(
            session->searchMessages(QStringLiteral("hello"), 10, std::nullopt, ContactNames::off, {}, &cancel)
                .hits.size(),
            2);
        Q_UNUSED(before);
    }

    void anEncryptedSnapshotsIndexGoesWithItsPlaintext()
    {
        EncryptionSettings settings;
        settings.password = QStringLiteral("open sesame");
        settings.passcodeRounds = 3;
        settings.keyRounds = 2;
        const BackupInfo backup = writeSnapshot(QStringLiteral("locked"), settings);
        std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup, settings.password);
        const QList<MessageHit> hits = allHits(*session, QStringLiteral("日本語"), 10);
        QCOMPARE(hits.size(), 1);
        const QString indexPath = session->messageIndex().path();
        const QString plaintextRoot = cacheFolder() + QStringLiteral("/decrypted/");
        QVERIFY2(indexPath.startsWith(plaintextRoot), qPrintable(indexPath));
        QCOMPARE(QFileInfo(indexPath).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        // Nothing of it in the shared cache folder.
        for (const QString &path : filesBelow(smsDatabaseCacheFolder(), QStringLiteral("-search")))
            QVERIFY2(!path.contains(QStringLiteral("locked")), qPrintable(path));
        const qsizetype plainIndexes = filesBelow(smsDatabaseCacheFolder(), QStringLiteral("-search")).size();

        session.reset();
        removeDecryptedFiles();
        QVERIFY(!QFileInfo::exists(indexPath));
        QCOMPARE(filesBelow(cacheFolder(), QStringLiteral("-search")).size(), plainIndexes);
    }

    void clearCacheRemovesTheIndex()
    {
        const BackupInfo backup = writeSnapshot(QStringLiteral("cleared"));
        const std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        QCOMPARE(allHits(*session, QStringLiteral("hello"), 10).size(), 2);
        const QString indexPath = session->messageIndex().path();
        QVERIFY(QFileInfo(indexPath).isFile());

        StorageSettings storage;
        QSignalSpy refreshed(&storage, &StorageSettings::sizesChanged);
        storage.clearCache();
        QTRY_COMPARE(refreshed.count(), 1);
        QVERIFY(!QFileInfo::exists(indexPath));
        QCOMPARE(filesBelow(cacheFolder(), QStringLiteral("-search")), QStringList());
        // The open session builds it again the next time it is searched.
        QCOMPARE(allHits(*session, QStringLiteral("hello"), 10).size(), 2);
        QCOMPARE(session->messageIndex().builds(), 2);
        QVERIFY(QFileInfo(indexPath).isFile());
    }

    void removingTheCopiesRemovesTheirIndex()
    {
        const BackupInfo backup = writeSnapshot(QStringLiteral("removed"));
        std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        QCOMPARE(allHits(*session, QStringLiteral("hello"), 10).size(), 2);
        const QString indexPath = session->messageIndex().path();
        QVERIFY(QFileInfo(indexPath).isFile());
        session.reset();
        removeSmsDatabaseCopies(canonicalSnapshotPath(backup.location));
        QVERIFY(!QFileInfo::exists(indexPath));
        QVERIFY(!QFileInfo::exists(QFileInfo(indexPath).path() + QLatin1Char('/') +
                                   QFileInfo(indexPath).fileName().chopped(7)));
    }

    // A poll is found by its question and by each of its choices, as its card shows them; its votes
    // are never results of their own.
    void findsAPollByItsQuestionAndChoices()
    {
        const QString folder = m_home.filePath(QStringLiteral("polls"));
        SnapshotBuilder snapshot(folder);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [handle, chat] = sms.addOneToOneChat(QStringLiteral("+14155550132"));
        MessageRow poll;
        poll.guid = QStringLiteral("POLL");
        poll.text = QStringLiteral("\uFFFC");
        poll.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        poll.payloadData = pollPayloadData(
            QStringLiteral("Lunch after the hike?"),
            {{QStringLiteral("T"), QStringLiteral("Tacos")}, {QStringLiteral("R"), QStringLiteral("Ramen")}});
        poll.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(1));
        poll.chatIds = {chat};
        sms.addMessage(poll);
        MessageRow vote;
        vote.guid = QStringLiteral("VOTE");
        vote.balloonBundleId = poll.balloonBundleId;
        vote.associatedMessageGuid = QStringLiteral("p:0/POLL");
        vote.associatedMessageType = 4000;
        vote.payloadData = pollVotePayloadData({QStringLiteral("R")});
        vote.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(2));
        vote.handleId = handle;
        vote.chatIds = {chat};
        sms.addMessage(vote);
        snapshot.write();
        BackupInfo backup;
        backup.location = folder;
        backup.deviceName = QStringLiteral("Test iPhone");
        const std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup);
        for (const QString &query :
             {QStringLiteral("after the HIKE"), QStringLiteral("ramen"), QStringLiteral("taco")}) {
            const QList<MessageHit> hits = allHits(*session, query, 10);
            QCOMPARE(hits.size(), 1);
            QCOMPARE(hits.first().message.guid, QStringLiteral("POLL"));
            QVERIFY2(!hits.first().message.snippet.matches.isEmpty(), qPrintable(query));
        }
        QVERIFY(allHits(*session, QStringLiteral("sushi"), 10).isEmpty());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestMessageIndex)
#include "tst_messageindex.moc"
