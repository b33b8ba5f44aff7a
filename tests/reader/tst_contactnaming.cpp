#include "backup/backupmanifestservice.h"
#include "common/testregistration.h"
#include "reader/contactnaming.h"
#include "reader/smsreaderservice.h"
#include "sample/addressbookbuilder.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "snapshot/snapshotsession.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;
using quorlin::sample::AddressBookBuilder;

namespace {

const QByteArray thumbnailBytes("\xff\xd8\xff\xe0 a small thumbnail", 22);

QDateTime atMinute(int minute)
{
    return QDateTime(QDate(2024, 3, 2), QTime(10, minute), QTimeZone::utc());
}

// A one-to-one conversation with Maya, a group with Maya, Ollie (known by nickname only) and a
// stranger, and a named group. The group has a reply to Maya, a reaction by Ollie and one by me.
struct Conversations {
    qint64 maya = 0, group = 0, named = 0;
};

Conversations writeConversations(SnapshotBuilder &snapshot)
{
    sample::SmsDatabaseBuilder &sms = snapshot.sms();
    const qint64 maya = sms.addHandle(QStringLiteral("+14155550132"));
    const qint64 ollie = sms.addHandle(QStringLiteral("ollie@example.com"));
    const qint64 stranger = sms.addHandle(QStringLiteral("+16505550199"));
    Conversations ids;
    ids.maya = sms.addChat({"iMessage;-;+14155550132", "+14155550132", {}, {}, {}, {maya}});
    ids.group =
        sms.addChat({"iMessage;+;chat1", "chat1", {}, QStringLiteral("chat1"), {}, {maya, ollie, stranger}});
    ids.named = sms.addChat({"iMessage;+;chat2",
                             "chat2",
                             QStringLiteral("Book Club"),
                             QStringLiteral("chat2"),
                             {},
                             {maya, ollie}});

    const auto say = [](const QString &guid, qint64 chat, qint64 handle, int minute, const QString &text) {
        sample::MessageRow row;
        row.guid = guid;
        row.text = text;
        row.date = sample::SmsDatabaseBuilder::appleNanoseconds(atMinute(minute));
        row.isFromMe = handle == 0 ? 1 : 0;
        row.handleId = handle;
        row.chatIds = {chat};
        return row;
    };
    sms.addMessage(say("m1", ids.maya, maya, 0, "Hi"));
    sms.addMessage(say("g1", ids.group, maya, 1, "Who is in?"));
    sample::MessageRow reply = say("g2", ids.group, stranger, 2, "Me!");
    reply.threadOriginatorGuid = QStringLiteral("g1");
    sms.addMessage(reply);
    for (const auto &[guid, handle] : {std::pair{"r1", ollie}, std::pair{"r2", qint64(0)}}) {
        sample::MessageRow tapback = say(guid, ids.group, handle, 3, QString());
        tapback.text.reset();
        tapback.associatedMessageGuid = QStringLiteral("p:0/g1");
        tapback.associatedMessageType = 2000;
        sms.addMessage(tapback);
    }
    sms.addMessage(say("n1", ids.named, ollie, 4, "Chapter 3?"));
    return ids;
}

void addBook(SnapshotBuilder &snapshot)
{
    AddressBookBuilder book;
    book.addPerson({"Maya", "Chen", "", "", {"(415) 555-0132"}, {}, thumbnailBytes});
    book.addPerson({"", "", "Ollie", "", {}, {"Ollie@Example.com"}, {}});
    book.addTo(snapshot);
}

ChatSummary summaryWithId(const QList<ChatSummary> &summaries, qint64 id)
{
    for (const ChatSummary &summary : summaries) {
        if (summary.id == id)
            return summary;
    }
    return {};
}

} // namespace

class TestContactNaming : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_work;

    // The snapshot's summaries, named or not.
    QList<ChatSummary> summaries(const QString &folder, ContactNames names)
    {
        BackupManifestService manifest(folder);
        manifest.openManifest();
        const SMSReaderService reader(manifest.smsDatabasePath());
        QList<ChatSummary> list = reader.fetchChatSummaries();
        if (names == ContactNames::on)
            ContactNaming::load(manifest, reader).name(list);
        return list;
    }

    Chat load(const QString &folder, qint64 chatId, ContactNames names)
    {
        BackupInfo backup;
        backup.location = folder;
        backup.deviceName = QStringLiteral("Test iPhone");
        return SnapshotSession::open(backup)->assembleConversation(
            summaryWithId(summaries(folder, names), chatId), names);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CACHE_HOME", m_home->filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", m_home->filePath(QStringLiteral("data")).toUtf8());
    }

    void titlesUseNamesWhereTheConversationHasNone()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        const Conversations ids = writeConversations(snapshot);
        addBook(snapshot);
        snapshot.write();

        const QList<ChatSummary> named = summaries(snapshot.folder(), ContactNames::on);
        const ChatSummary maya = summaryWithId(named, ids.maya);
        QCOMPARE(maya.title(), QStringLiteral("Maya Chen"));
        QCOMPARE(maya.contacts.value("+14155550132").photo, thumbnailBytes);
        // A group: first names, a nickname for someone without one, the handle of a stranger.
        const ChatSummary group = summaryWithId(named, ids.group);
        QCOMPARE(group.title(), QStringLiteral("Maya, Ollie, +16505550199"));
        QCOMPARE(group.contacts.size(), 2);
        QVERIFY(!group.contacts.contains("+16505550199"));
        // The conversation's own name always wins.
        QCOMPARE(summaryWithId(named, ids.named).title(), QStringLiteral("Book Club"));

        // Names off: exactly the handles, and no contacts at all.
        const QList<ChatSummary> plain = summaries(snapshot.folder(), ContactNames::off);
        QCOMPARE(summaryWithId(plain, ids.maya).title(), QStringLiteral("+14155550132"));
        QCOMPARE(summaryWithId(plain, ids.group).title(),
                 QStringLiteral("+14155550132, ollie@example.com, +16505550199"));
        for (const ChatSummary &summary : plain)
            QVERIFY(summary.contacts.isEmpty());
    }

    void aLoadedConversationNamesEveryHandleItShows()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        const Conversations ids = writeConversations(snapshot);
        addBook(snapshot);
        snapshot.write();

        const Chat group = load(snapshot.folder(), ids.group, ContactNames::on);
        QCOMPARE(group.title, QStringLiteral("Maya, Ollie, +16505550199"));
        // Participants, the reply's quoted sender and the reaction's sender; never "Me".
        QCOMPARE(QSet<QString>(group.contacts.keyBegin(), group.contacts.keyEnd()),
                 (QSet<QString>{"+14155550132", "ollie@example.com"}));
        QCOMPARE(group.contacts.value("ollie@example.com").displayName, QStringLiteral("Ollie"));
        // The data keeps its handles: names are looked up where they are shown.
        QCOMPARE(group.items.at(0).sender, QStringLiteral("+14155550132"));
        QCOMPARE(group.items.at(1).replyToSender, QStringLiteral("+14155550132"));

        const Chat plain = load(snapshot.folder(), ids.group, ContactNames::off);
        QVERIFY(plain.contacts.isEmpty());
        QCOMPARE(plain.title, QStringLiteral("+14155550132, ollie@example.com, +16505550199"));
        QCOMPARE(plain.items.size(), group.items.size());

        // A conversation whose title comes from the summary takes the name even from an unnamed
        // summary, as the command line loads it.
        BackupInfo backup;
        backup.location = snapshot.folder();
        const Chat maya = SnapshotSession::open(backup)->assembleConversation(
            summaryWithId(summaries(snapshot.folder(), ContactNames::off), ids.maya), ContactNames::on);
        QCOMPARE(maya.title, QStringLiteral("Maya Chen"));
    }

    void withoutAnAddressBookNobodyIsNamed()
    {
        SnapshotBuilder snapshot(m_work->filePath(QStringLiteral("snap")));
        const Conversations ids = writeConversations(snapshot);
        snapshot.write();

        BackupManifestService manifest(snapshot.folder());
        manifest.openManifest();
        const SMSReaderService reader(manifest.smsDatabasePath());
        QVERIFY(ContactNaming::load(manifest, reader).namesNobody());
        const Chat group = load(snapshot.folder(), ids.group, ContactNames::on);
        QVERIFY(group.contacts.isEmpty());
        QCOMPARE(group.title, QStringLiteral("+14155550132, ollie@example.com, +16505550199"));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestContactNaming)
#include "tst_contactnaming.moc"
