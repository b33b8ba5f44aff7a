#include "app/backuplistmodel.h"
#include "app/chatlistmodel.h"
#include "app/contactphotos.h"
#include "common/testregistration.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <time.h>

using namespace quorlin;

namespace {

const QDateTime listNow(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

BackupInfo backup(const QString &udid, const QString &name, int daysAgo, const QString &location)
{
    BackupInfo info;
    info.udid = udid;
    info.deviceName = name;
    info.backupDate = listNow.addDays(-daysAgo);
    info.location = location;
    info.sizeBytes = 5'000'000;
    return info;
}

ChatSummary summary(qint64 id, const QString &identifier, std::optional<QString> displayName,
                    std::optional<QString> preview, qint64 messages = 1, qint64 attachments = 0)
{
    ChatSummary s;
    s.id = id;
    s.chatIds = {id};
    s.chatIdentifier = identifier;
    s.displayName = std::move(displayName);
    s.lastMessagePreview = std::move(preview);
    s.messageCount = messages;
    s.attachmentCount = attachments;
    s.participants = {identifier};
    return s;
}

QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.index(row, 0).data(role).toString());
    return values;
}

} // namespace

class TestListModels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void backupRowsAreGroupedByDevice()
    {
        BackupListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setClock([] { return listNow; });
        QSignalSpy countSpy(&model, &BackupListModel::countChanged);
        BackupInfo damaged = backup(QStringLiteral("B"), QStringLiteral("Bea"), 1, QStringLiteral("/b1"));
        damaged.isDamaged = true;
        BackupInfo locked = backup(QStringLiteral("A"), QStringLiteral("Anna"), 3, QStringLiteral("/a2"));
        locked.isEncrypted = true;
        model.setBackups({backup(QStringLiteral("A"), QStringLiteral("Anna old"), 9, QStringLiteral("/a1")),
                          damaged, locked});
        QCOMPARE(countSpy.count(), 1);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(column(model, BackupListModel::KindRole),
                 (QStringList{"device", "snapshot", "device", "snapshot", "snapshot"}));
        QCOMPARE(column(model, BackupListModel::LocationRole), (QStringList{"", "/b1", "", "/a2", "/a1"}));
        QCOMPARE(column(model, BackupListModel::DeviceNameRole),
                 (QStringList{"Bea", "Bea", "Anna", "Anna", "Anna"}));
        QCOMPARE(
            column(model, BackupListModel::IconNameRole),
            (QStringList{"iphone", "exclamationmark.triangle.fill", "iphone", "lock.fill", "bubble.left"}));
        QCOMPARE(model.index(3, 0).data(BackupListModel::IconColorRole).value<QColor>(),
                 QColor(0xFF, 0xD6, 0x0A));
        QCOMPARE(model.index(4, 0).data(BackupListModel::IconColorRole).value<QColor>(),
                 QColor(0x32, 0xAD, 0xE6));
        QCOMPARE(model.index(4, 0).data(BackupListModel::DetailTextRole).toString(),
                 QStringLiteral("1 week ago \u00b7 5.0 MB"));
        QCOMPARE(model.index(1, 0).data(BackupListModel::IsDamagedRole).toBool(), true);
        QVERIFY(model.index(1, 0)
                    .data(BackupListModel::AccessibleNameRole)
                    .toString()
                    .endsWith(QStringLiteral(", incomplete")));
        QCOMPARE(model.backupAt(0), std::nullopt);
        QCOMPARE(model.backupAt(3)->location, QStringLiteral("/a2"));
        QCOMPARE(model.rowOfLocation(QStringLiteral("/a1")), 4);
        QCOMPARE(model.rowOfLocation(QStringLiteral("/missing")), -1);
        // The arrow keys step over the device headers and stop at either end.
        const QList<std::tuple<int, int, QString>> steps = {
            {-1, 1, "/b1"}, {1, 1, "/a2"}, {3, -1, "/b1"}, {1, -1, ""}, {4, 1, ""}, {3, 0, ""},
        };
        for (const auto &[row, direction, expected] : steps)
            QCOMPARE(model.locationAfter(row, direction), expected);
        QVERIFY(model.roleNames().values().contains("titleText"));
    }

    void selectionChangesOnlyTheTwoRows()
    {
        BackupListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBackups({backup(QStringLiteral("A"), QStringLiteral("Anna"), 1, QStringLiteral("/a1")),
                          backup(QStringLiteral("A"), QStringLiteral("Anna"), 2, QStringLiteral("/a2"))});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSelectedLocation(QStringLiteral("/a1"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{BackupListModel::IsSelectedRole});
        model.setSelectedLocation(QStringLiteral("/a2"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(column(model, BackupListModel::IsSelectedRole), (QStringList{"false", "false", "true"}));
        model.setSelectedLocation(QStringLiteral("/a2"));
        QCOMPARE(changed.count(), 3); // unchanged: nothing sent
        model.setSelectedLocation(QString());
        QCOMPARE(column(model, BackupListModel::IsSelectedRole), (QStringList{"false", "false", "false"}));
    }

    void relativeTimesFollowTheClock()
    {
        BackupListModel model;
        QDateTime clock = listNow;
        model.setClock([&clock] { return clock; });
        model.setBackups({backup(QStringLiteral("A"), QStringLiteral("Anna"), 0, QStringLiteral("/a1"))});
        QCOMPARE(model.index(1, 0).data(BackupListModel::DetailTextRole).toString(),
                 QStringLiteral("just now \u00b7 5.0 MB"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        clock = listNow.addSecs(3 * 3600);
        model.refreshRelativeTimes();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(1, 0).data(BackupListModel::DetailTextRole).toString(),
                 QStringLiteral("3 hours ago \u00b7 5.0 MB"));
    }

    void chatRowsCarryTheirTexts()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ChatSummary group =
            summary(7, QStringLiteral("chat99"), QStringLiteral("book club"), std::nullopt, 1234, 1);
        group.roomName = QStringLiteral("chat99");
        group.firstMessageDate = QDateTime(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC);
        group.lastMessageDate = QDateTime(QDate(2025, 3, 2), QTime(22, 0), Qt::UTC);
        const ChatSummary single =
            summary(3, QStringLiteral("+15550100"), std::nullopt, QStringLiteral("Hi"), 2, 0);
        model.setSummaries({group, single});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(column(model, ChatListModel::TitleRole), (QStringList{"book club", "+15550100"}));
        QCOMPARE(column(model, ChatListModel::InitialsRole), (QStringList{"BC", "+"}));
        QCOMPARE(column(model, ChatListModel::IsGroupRole), (QStringList{"true", "false"}));
        QCOMPARE(column(model, ChatListModel::DateRangeTextRole), (QStringList{"Mar 2, 2025", ""}));
        QCOMPARE(column(model, ChatListModel::MessageCountTextRole), (QStringList{"1,234", "2"}));
        QCOMPARE(column(model, ChatListModel::AttachmentCountTextRole), (QStringList{"1", ""}));
        QCOMPARE(column(model, ChatListModel::HasAttachmentsRole), (QStringList{"true", "false"}));
        QCOMPARE(model.index(0, 0).data(ChatListModel::AccessibleNameRole).toString(),
                 QStringLiteral("book club, 1,234 messages, 1 attachment, Mar 2, 2025"));
        QCOMPARE(model.index(0, 0).data(ChatListModel::ChatIdRole).toLongLong(), 7);

        // Messages no conversation links to say so where a conversation shows its dates.
        ChatSummary orphans =
            summary(-5, QStringLiteral("+15550199"), std::nullopt, QStringLiteral("Your parcel"), 2);
        orphans.chatIds.clear();
        orphans.orphanedHandle = 4;
        orphans.firstMessageDate = group.firstMessageDate;
        orphans.lastMessageDate = group.lastMessageDate;
        model.setSummaries({group, orphans});
        QCOMPARE(column(model, ChatListModel::DateRangeTextRole),
                 (QStringList{"Mar 2, 2025", "Messages outside any conversation"}));
    }

    // A named correspondent: the title, initials and photo come from the contact, and a group
    // titled by first names is still found by a full name.
    void chatRowsShowContactNames()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QByteArray photo("a thumbnail's bytes");
        ChatSummary single = summary(3, QStringLiteral("+15550100"), std::nullopt, std::nullopt);
        single.contacts.insert(QStringLiteral("+15550100"),
                               Contact{1, QStringLiteral("Maya Chen"), QStringLiteral("Maya"), photo});
        ChatSummary group = summary(4, QStringLiteral("chat1"), std::nullopt, std::nullopt);
        group.participants = {QStringLiteral("+15550100"), QStringLiteral("sam@example.com")};
        group.contacts.insert(QStringLiteral("+15550100"),
                              single.contacts.value(QStringLiteral("+15550100")));
        const ChatSummary unnamed = summary(5, QStringLiteral("+15550199"), std::nullopt, std::nullopt);
        model.setSummaries({single, group, unnamed});

        QCOMPARE(column(model, ChatListModel::TitleRole),
                 (QStringList{"Maya Chen", "Maya, sam@example.com", "+15550199"}));
        QCOMPARE(column(model, ChatListModel::InitialsRole), (QStringList{"MC", "MS", "+"}));
        const QStringList photos = column(model, ChatListModel::PhotoSourceRole);
        QVERIFY(photos[0].startsWith(QStringLiteral("image://contactphoto/")));
        QCOMPARE(ContactPhotos::photoBytes(photos[0].section(QLatin1Char('/'), -1)), photo);
        // A group shows its two-person badge, never one member's photo.
        QCOMPARE(photos[1], QString());
        QCOMPARE(photos[2], QString());

        model.setSearchText(QStringLiteral("chen"));
        QCOMPARE(model.rowCount(), 2);
        model.setSearchText(QStringLiteral("+15550100"));
        QCOMPARE(model.rowCount(), 1); // the identifier of the one-person conversation
    }

    void filter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty shows all in order") << "" << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("title, any case") << "ANNA" << QList<qint64>{1};
        QTest::newRow("chat identifier") << "5550101" << QList<qint64>{2};
        QTest::newRow("preview only") << "pizza" << QList<qint64>{3};
        QTest::newRow("several keep their order") << "a" << QList<qint64>{1, 3, 4};
        QTest::newRow("nothing matches") << "zebra" << QList<qint64>{};
        QTest::newRow("spaces are part of the search") << " anna" << QList<qint64>{};
    }
    void filter()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, expected);
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSummaries({
            summary(1, QStringLiteral("+15550100"), QStringLiteral("Anna"), QStringLiteral("see you")),
            summary(2, QStringLiteral("+15550101"), std::nullopt, std::nullopt),
            summary(3, QStringLiteral("+15550102"), QStringLiteral("Bob"), QStringLiteral("Pizza tonight?")),
            summary(4, QStringLiteral("chat42"), QStringLiteral("Family"), QStringLiteral("ok")),
        });
        QSignalSpy searchSpy(&model, &ChatListModel::searchTextChanged);
        model.setSearchText(search);
        QCOMPARE(searchSpy.count(), search.isEmpty() ? 0 : 1);
        QList<qint64> shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.index(row, 0).data(ChatListModel::ChatIdRole).toLongLong());
        QCOMPARE(shown, expected);
        // Clearing the search shows everything again.
        model.setSearchText(QString());
        QCOMPARE(model.rowCount(), 4);
    }

    void selectionSurvivesFiltering()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSummaries({summary(1, QStringLiteral("a"), std::nullopt, std::nullopt),
                            summary(2, QStringLiteral("b"), std::nullopt, std::nullopt)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSelectedChatId(2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{ChatListModel::IsSelectedRole});
        model.setSearchText(QStringLiteral("b"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowOfChat(2), 0);
        QCOMPARE(model.rowOfChat(1), -1);
        // Stepping walks the rows that are shown.
        QCOMPARE(model.chatIdAfter(-1, 1), 2);
        QCOMPARE(model.chatIdAfter(0, 1), -1);
        QCOMPARE(model.chatIdAfter(0, -1), -1);
        QVERIFY(model.index(0, 0).data(ChatListModel::IsSelectedRole).toBool());
        QCOMPARE(model.summaryAt(0)->id, 2);
        QCOMPARE(model.summaryAt(1), std::nullopt);
        // New conversations under an active search are filtered at once.
        model.setSummaries({summary(5, QStringLiteral("abc"), std::nullopt, std::nullopt),
                            summary(6, QStringLiteral("xyz"), std::nullopt, std::nullopt)});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.summaryAt(0)->id, 5);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestListModels)
#include "tst_listmodels.moc"
