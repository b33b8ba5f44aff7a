#include "app/bubblerichtext.h"
#include "app/messagelistmodel.h"
#include "common/testregistration.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin;

namespace {

using Role = MessageListModel::Role;

Message message(Message::Direction direction, const QString &text)
{
    Message m;
    m.direction = direction;
    m.message = text;
    m.date = QStringLiteral("3/2/25");
    m.time = QStringLiteral("9:41 AM");
    m.rawDate = QDateTime(QDate(2025, 3, 2), QTime(9, 41), QTimeZone::utc());
    return m;
}

Attachment attachment(Attachment::Kind kind, const QString &file, const QString &name)
{
    Attachment a;
    a.kind = kind;
    a.filePath = file;
    a.originalFilename = name;
    return a;
}

QVariant value(const QAbstractItemModel &model, int row, Role role)
{
    return model.data(model.index(row, 0), role);
}

// The roles of every dataChanged the spy saw, and the rows they covered.
struct Changes {
    QSet<int> rows;
    QSet<int> roles;
};
Changes changesOf(const QSignalSpy &spy)
{
    Changes changes;
    for (const QList<QVariant> &signal : spy) {
        const auto top = signal[0].value<QModelIndex>();
        const auto bottom = signal[1].value<QModelIndex>();
        for (int row = top.row(); row <= bottom.row(); ++row)
            changes.rows.insert(row);
        for (int role : signal[2].value<QList<int>>())
            changes.roles.insert(role);
    }
    return changes;
}

} // namespace

class MessageListModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_picture;
    Chat m_chat;

    Chat oneToOne()
    {
        Chat chat;
        chat.guid = QStringLiteral("iMessage;-;+15550001");
        chat.title = QStringLiteral("Ana");
        chat.displayName = QStringLiteral("  Ana  ");
        chat.chatIdentifier = QStringLiteral("+15550001");
        chat.participants = {QStringLiteral("+15550001")};
        chat.deviceName = QStringLiteral("My iPhone");

        Message hello = message(Message::Direction::in, QStringLiteral("Hello <b>you</b>"));
        hello.sender = QStringLiteral("+15550001");
        Reaction love;
        love.type = Reaction::Type::love;
        Reaction laugh;
        laugh.type = Reaction::Type::laugh;
        hello.reactions = {love, laugh};
        chat.items << hello;

        Message reply = message(Message::Direction::out, QStringLiteral("hello again, hello"));
        reply.isNotDelivered = true;
        reply.serviceType = Message::ServiceType::sms;
        chat.items << reply;

        Message emoji = message(Message::Direction::out, QStringLiteral("😀"));
        emoji.date.reset();
        emoji.time.reset();
        chat.items << emoji;

        Message sticker = message(Message::Direction::in, QString());
        sticker.attachments = {attachment(Attachment::Kind::sticker, m_picture, QStringLiteral("s.png"))};
        chat.items << sticker;

        Message media = message(Message::Direction::in, QString());
        media.date.reset();
        media.attachments = {attachment(Attachment::Kind::image, m_picture, QStringLiteral("p.png")),
                             attachment(Attachment::Kind::image, QString(), QStringLiteral("gone.png")),
                             attachment(Attachment::Kind::video,
                                        m_files.filePath(QStringLiteral("nothing.mov")),
                                        QStringLiteral("nothing.mov")),
                             attachment(Attachment::Kind::audio, m_picture, QStringLiteral("a.m4a")),
                             attachment(Attachment::Kind::other, m_picture, QStringLiteral("f.pdf"))};
        chat.items << media;

        Message linked = message(Message::Direction::in, QStringLiteral("look at https://example.com/x"));
        linked.attachments = {attachment(Attachment::Kind::link, QString(), QString())};
        linked.attachments[0].linkURL = QStringLiteral("https://example.com/x");
        chat.items << linked;

        Message card = message(Message::Direction::in, QString());
        card.attachments = {attachment(Attachment::Kind::link, QString(), QString())};
        chat.items << card;

        Message handwriting = message(Message::Direction::out, QString());
        handwriting.balloonBundleId = QStringLiteral("com.apple.Handwriting.HandwritingProvider");
        chat.items << handwriting;

        Message game = message(Message::Direction::out, QString());
        game.balloonBundleId = QStringLiteral("com.example.game");
        chat.items << game;
        return chat;
    }

private slots:
    void initTestCase()
    {
        m_picture = m_files.filePath(QStringLiteral("p.png"));
        QFile file(m_picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        m_chat = oneToOne();
    }

    void rowsComputeWhatBubblesShow()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&m_chat);
        QCOMPARE(model.rowCount(), m_chat.items.size());
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(Role::BodyFormRole), QByteArray("bodyForm"));
        QCOMPARE(names.value(Role::AttachmentsRole), QByteArray("attachments"));

        // Date line, side, reactions, colours.
        QCOMPARE(value(model, 0, Role::DateLineRole).toString(), QStringLiteral("3/2/25 9:41 AM"));
        QCOMPARE(value(model, 0, Role::SideRole).toInt(), int(bubble::Side::Incoming));
        QCOMPARE(value(model, 1, Role::SideRole).toInt(), int(bubble::Side::Outgoing));
        QCOMPARE(value(model, 0, Role::ReactionsRole).toStringList(),
                 (QStringList{QStringLiteral("❤️"), QStringLiteral("😂")}));
        QCOMPARE(value(model, 0, Role::TextColorRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(value(model, 1, Role::TextColorRole).value<QColor>(), QColor(Qt::white));
        QCOMPARE(value(model, 1, Role::BubbleColorRole).value<QColor>().rgb(),
                 ChatStyle{}.outgoingBubbleColor(Message::ServiceType::sms).rgb());
        QCOMPARE(value(model, 0, Role::BubbleColorRole).value<QColor>().rgb(),
                 ChatStyle{}.incomingBubbleColor().rgb());
        QCOMPARE(value(model, 0, Role::BubbleFilledRole).toBool(), true);
        QCOMPARE(value(model, 1, Role::NotDeliveredRole).toBool(), true);
        QCOMPARE(value(model, 0, Role::NotDeliveredRole).toBool(), false);
        // Spacing after a change of direction only.
        QCOMPARE(value(model, 0, Role::ExtraSpacingRole).toInt(), 12);
        QCOMPARE(value(model, 1, Role::ExtraSpacingRole).toInt(), 0);
        QCOMPARE(value(model, 8, Role::ExtraSpacingRole).toInt(), 0);

        // Body forms.
        QCOMPARE(value(model, 0, Role::BodyFormRole).toInt(), int(BodyForm::Bubble));
        QCOMPARE(value(model, 2, Role::BodyFormRole).toInt(), int(BodyForm::EmojiOnly));
        QCOMPARE(value(model, 2, Role::EmojiPointSizeRole).toInt(), 48);
        QCOMPARE(value(model, 2, Role::DateLineRole).toString(), QString());
        QCOMPARE(value(model, 3, Role::BodyFormRole).toInt(), int(BodyForm::StickerOnly));
        QCOMPARE(value(model, 4, Role::DateLineRole).toString(), QStringLiteral("9:41 AM"));

        // Attachments by kind, with availability and tile icons.
        const QVariantList media = value(model, 4, Role::AttachmentsRole).toList();
        QCOMPARE(media.size(), 5);
        const auto field = [&](int i, const char *key) { return media[i].toMap().value(QLatin1String(key)); };
        QCOMPARE(field(0, "display").toInt(), int(AttachmentDisplay::Picture));
        QCOMPARE(field(0, "available").toBool(), true);
        QCOMPARE(field(0, "fileUrl").toUrl(), QUrl::fromLocalFile(m_picture));
        QCOMPARE(field(1, "display").toInt(), int(AttachmentDisplay::Tile));
        QCOMPARE(field(1, "available").toBool(), false);
        QCOMPARE(field(1, "tileIcon").toString(), QStringLiteral("photo"));
        QCOMPARE(field(1, "filePath").toString(), QString());
        QCOMPARE(field(2, "display").toInt(), int(AttachmentDisplay::Tile));
        QCOMPARE(field(2, "tileIcon").toString(), QStringLiteral("play.rectangle.fill"));
        QCOMPARE(field(3, "tileIcon").toString(), QStringLiteral("waveform"));
        QCOMPARE(field(3, "available").toBool(), true);
        QCOMPARE(field(4, "tileIcon").toString(), QStringLiteral("doc"));
        QCOMPARE(field(4, "fileName").toString(), QStringLiteral("f.pdf"));

        // A link already in the text hides its card; a card without address says "Shared link".
        QCOMPARE(
            value(model, 5, Role::AttachmentsRole).toList()[0].toMap()[QStringLiteral("display")].toInt(),
            int(AttachmentDisplay::Hidden));
        const QVariantMap card = value(model, 6, Role::AttachmentsRole).toList()[0].toMap();
        QCOMPARE(card[QStringLiteral("display")].toInt(), int(AttachmentDisplay::LinkCard));
        QCOMPARE(card[QStringLiteral("linkLabel")].toString(), QStringLiteral("Shared link"));
        QCOMPARE(card[QStringLiteral("tileIcon")].toString(), QStringLiteral("link"));

        // Balloon placeholders.
        QCOMPARE(value(model, 7, Role::BalloonIconRole).toString(), QStringLiteral("pencil.tip"));
        QCOMPARE(value(model, 7, Role::BalloonLabelRole).toString(), QStringLiteral("Handwritten message"));
        QCOMPARE(value(model, 8, Role::BalloonIconRole).toString(), QStringLiteral("app.badge"));
        QCOMPARE(value(model, 8, Role::BalloonLabelRole).toString(), QStringLiteral("Message attachment"));
        QCOMPARE(value(model, 0, Role::BalloonLabelRole).toString(), QString());

        // The bubble's rich text shows markup as written.
        QVERIFY(
            value(model, 0, Role::RichTextRole).toString().contains(QLatin1String("&lt;b&gt;you&lt;/b&gt;")));
        QVERIFY(value(model, 5, Role::RichTextRole)
                    .toString()
                    .contains(QLatin1String("<a href=\"https://example.com/x\">")));
        QVERIFY(!value(model, 0, Role::AccessibleNameRole).toString().isEmpty());
        QVERIFY(!value(model, 99, Role::SideRole).isValid());
    }

    void editedAndUnsentRows()
    {
        Chat chat = oneToOne();
        chat.items.clear();
        Message edited = message(Message::Direction::out, QStringLiteral("see you at 8"));
        edited.isEdited = true;
        edited.editHistory = {{edited.rawDate, QStringLiteral("see you at 7")}};
        chat.items << edited;
        Message unsent = message(Message::Direction::system, QStringLiteral("This message was unsent."));
        unsent.isUnsent = true;
        chat.items << unsent;
        Message reply = message(Message::Direction::in, QStringLiteral("ok"));
        reply.replyToSender = QStringLiteral("Me");
        reply.replyToText = QStringLiteral("see you at 8");
        chat.items << reply;
        Message deleted = message(Message::Direction::out, QStringLiteral("gone soon"));
        deleted.isRecentlyDeleted = true;
        deleted.isEdited = true;
        chat.items << deleted;
        Message effect = message(Message::Direction::out, QStringLiteral("surprise"));
        effect.sendEffectId = QStringLiteral("com.apple.messages.effect.CKConfettiEffect");
        Reaction emoji;
        emoji.type = Reaction::Type::emoji;
        emoji.emoji = QString::fromUcs4(U"\U0001F98A");
        Reaction sticker;
        sticker.type = Reaction::Type::sticker;
        effect.reactions = {emoji, sticker};
        chat.items << effect;
        Message satellite = message(Message::Direction::in, QStringLiteral("from the hills"));
        satellite.serviceType = Message::ServiceType::satellite;
        chat.items << satellite;

        MessageListModel model;
        model.setChat(&chat);
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(Role::IsEditedRole), QByteArray("isEdited"));
        QCOMPARE(names.value(Role::EditedLabelRole), QByteArray("editedLabel"));
        QCOMPARE(names.value(Role::IsUnsentRole), QByteArray("isUnsent"));
        const QList<std::tuple<bool, QString, bool, bubble::Side>> expected = {
            {true, QStringLiteral("Edited"), false, bubble::Side::Outgoing},
            {false, QString(), true, bubble::Side::System},
            {false, QString(), false, bubble::Side::Incoming},
            // Deleted on the phone but still there: labelled under the bubble and read out.
            {true, QStringLiteral("Edited · Recently Deleted"), false, bubble::Side::Outgoing},
            {false, QString(), false, bubble::Side::Outgoing},
            {false, QString(), false, bubble::Side::Incoming},
        };
        for (int row = 0; row < expected.size(); ++row) {
            const auto &[isEdited, label, isUnsent, side] = expected[row];
            QCOMPARE(value(model, row, Role::IsEditedRole).toBool(), isEdited);
            QCOMPARE(value(model, row, Role::EditedLabelRole).toString(), label);
            QCOMPARE(value(model, row, Role::IsUnsentRole).toBool(), isUnsent);
            QCOMPARE(value(model, row, Role::SideRole).toInt(), int(side));
        }
        QCOMPARE(names.value(Role::EffectLabelRole), QByteArray("effectLabel"));
        for (int row = 0; row < 4; ++row)
            QCOMPARE(value(model, row, Role::EffectLabelRole).toString(), QString());
        QCOMPARE(value(model, 4, Role::EffectLabelRole).toString(), QStringLiteral("Sent with Confetti"));
        QCOMPARE(value(model, 5, Role::EffectLabelRole).toString(), QStringLiteral("via satellite"));
        QVERIFY(value(model, 5, Role::AccessibleNameRole)
                    .toString()
                    .endsWith(QLatin1String("from the hills, via satellite")));
        // Emoji and sticker tapbacks sit in the reactions capsule with the classic ones.
        QCOMPARE(value(model, 4, Role::ReactionsRole).toStringList(),
                 (QStringList{QString::fromUcs4(U"\U0001F98A"), QStringLiteral("a sticker")}));
        QVERIFY(value(model, 4, Role::AccessibleNameRole)
                    .toString()
                    .contains(QLatin1String("surprise, Sent with Confetti, ")));
        QCOMPARE(value(model, 1, Role::PlainTextRole).toString(), QStringLiteral("This message was unsent."));
        QVERIFY(value(model, 3, Role::AccessibleNameRole)
                    .toString()
                    .contains(QStringLiteral("Recently Deleted")));
        QCOMPARE(value(model, 2, Role::ReplySenderRole).toString(), QStringLiteral("Me"));
        QCOMPARE(value(model, 2, Role::ReplyTextRole).toString(), QStringLiteral("see you at 8"));
        model.setShowContactInIndividual(true);
        QCOMPARE(value(model, 1, Role::NameLinesRole).toStringList(), QStringList());
        QCOMPARE(value(model, 2, Role::NameLinesRole).toStringList(), (QStringList{"Ana", "+15550001"}));
        QVERIFY(value(model, 0, Role::AccessibleNameRole)
                    .toString()
                    .endsWith(QLatin1String("see you at 8, Edited")));
    }

    // Styles and mentions reach the bubble's rich text, a text effect its notes, mentions its
    // accessible name by contact name, and each earlier version of an edit keeps its own styles.
    void formattedRows()
    {
        Chat chat = oneToOne();
        chat.items.clear();
        chat.contacts.insert(QStringLiteral("bo@example.com"),
                             Contact{7, QStringLiteral("Bo Berg"), QStringLiteral("Bo"), {}});
        Message incoming = message(Message::Direction::in, QStringLiteral("Hey Bo, big <news>"));
        incoming.formatting = {TextRun{4, 2, {}, 0, QStringLiteral("bo@example.com")},
                               TextRun{8, 3, TextStyle::bold, 9, {}}};
        chat.items << incoming;
        Message edited = message(Message::Direction::out, QStringLiteral("final"));
        edited.isEdited = true;
        edited.editHistory = {{QDateTime(QDate(2025, 3, 2), QTime(9, 40), Qt::UTC),
                               QStringLiteral("first try"),
                               {TextRun{6, 3, TextStyle::strikethrough, 0, {}}}}};
        chat.items << edited;

        MessageListModel model;
        model.setChat(&chat);
        const QString rich = value(model, 0, Role::RichTextRole).toString();
        const QString accent = chat.style.outgoingBubbleColor(Message::ServiceType::iMessage).name();
        QVERIFY2(rich.contains(
                     QStringLiteral("<span style=\"font-weight: 600; color: %1\">Bo</span>").arg(accent)),
                 qPrintable(rich));
        QVERIFY2(rich.contains(QLatin1String("<b>big</b> &lt;news&gt;")), qPrintable(rich));
        QCOMPARE(value(model, 0, Role::EffectLabelRole).toString(), QStringLiteral("Sent with Shake"));
        QVERIFY(
            value(model, 0, Role::AccessibleNameRole).toString().contains(QLatin1String("Mentions Bo Berg")));
        QCOMPARE(value(model, 0, Role::EditHistoryRole).toList(), QVariantList());

        const QVariantList history = value(model, 1, Role::EditHistoryRole).toList();
        QCOMPARE(history.size(), 1);
        const QVariantMap version = history.first().toMap();
        QVERIFY(!version.value(QStringLiteral("when")).toString().isEmpty());
        QCOMPARE(version.value(QStringLiteral("text")).toString(), QStringLiteral("first try"));
        QVERIFY2(
            version.value(QStringLiteral("richText")).toString().contains(QLatin1String("first <s>try</s>")),
            qPrintable(version.value(QStringLiteral("richText")).toString()));
        model.setHideDates(true);
        QVERIFY(value(model, 1, Role::EditHistoryRole)
                    .toList()
                    .first()
                    .toMap()
                    .value(QStringLiteral("when"))
                    .toString()
                    .isEmpty());
    }

    void nameLines_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("showContact");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");
        const int in = int(Message::Direction::in);
        const int out = int(Message::Direction::out);
        const int system = int(Message::Direction::system);
        QTest::newRow("group incoming shows sender")
            << true << false << in << QStringList{QStringLiteral("+1999")};
        QTest::newRow("group ignores show contact") << true << true << out << QStringList{};
        QTest::newRow("one-to-one without setting") << false << false << in << QStringList{};
        QTest::newRow("one-to-one outgoing")
            << false << true << out << QStringList{QStringLiteral("My iPhone")};
        QTest::newRow("one-to-one incoming")
            << false << true << in << QStringList{QStringLiteral("Ana"), QStringLiteral("+15550001")};
        QTest::newRow("one-to-one system")
            << false << true << system << QStringList{QStringLiteral("Ana"), QStringLiteral("+15550001")};
    }
    void nameLines()
    {
        QFETCH(bool, group);
        QFETCH(bool, showContact);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);
        Chat chat = m_chat;
        if (group)
            chat.participants = {QStringLiteral("+1999"), QStringLiteral("+1888"), QStringLiteral("+1777")};
        const MessageListModel::Names names = MessageListModel::namesFor(chat);
        QCOMPARE(names.isGroupChat, group);
        Message m = message(Message::Direction(direction), QStringLiteral("x"));
        m.sender = QStringLiteral("+1999");
        QCOMPARE(MessageListModel::nameLines(m, names, showContact), expected);
    }

    // Group senders and quoted senders are shown by name; the message keeps its handle.
    void namedSenders()
    {
        Chat chat = m_chat;
        chat.participants = {QStringLiteral("+1999"), QStringLiteral("+1888"), QStringLiteral("+1777")};
        chat.contacts.insert(QStringLiteral("+1999"),
                             Contact{1, QStringLiteral("Maya Chen"), QStringLiteral("Maya"), {}});
        const MessageListModel::Names names = MessageListModel::namesFor(chat);
        Message fromMaya = message(Message::Direction::in, QStringLiteral("x"));
        fromMaya.sender = QStringLiteral("+1999");
        QCOMPARE(MessageListModel::nameLines(fromMaya, names, false),
                 QStringList{QStringLiteral("Maya Chen")});
        Message fromStranger = fromMaya;
        fromStranger.sender = QStringLiteral("+1888");
        QCOMPARE(MessageListModel::nameLines(fromStranger, names, false),
                 QStringList{QStringLiteral("+1888")});

        Message reply = fromStranger;
        reply.replyToSender = QStringLiteral("+1999");
        reply.replyToText = QStringLiteral("x");
        chat.items = {fromMaya, reply};
        MessageListModel model;
        model.setChat(&chat);
        QCOMPARE(model.index(1, 0).data(MessageListModel::ReplySenderRole).toString(),
                 QStringLiteral("Maya Chen"));
        QVERIFY(model.index(0, 0)
                    .data(MessageListModel::AccessibleNameRole)
                    .toString()
                    .startsWith(QStringLiteral("Maya Chen, ")));
    }

    void phoneEqualToNameIsShownOnce()
    {
        Chat chat = m_chat;
        chat.displayName.reset();
        chat.title = QStringLiteral("+15550001");
        const auto names = MessageListModel::namesFor(chat);
        QCOMPARE(
            MessageListModel::nameLines(message(Message::Direction::in, QStringLiteral("x")), names, true),
            QStringList{QStringLiteral("+15550001")});
    }

    void settingsChangeOnlyTheirRoles_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QList<int>>("roles");
        QTest::newRow("ink saving") << 0
                                    << QList<int>{Role::TextColorRole, Role::BubbleFilledRole,
                                                  Role::OutlineWidthRole};
        QTest::newRow("hide dates") << 1
                                    << QList<int>{Role::DateLineRole, Role::AccessibleNameRole,
                                                  Role::EditHistoryRole};
        QTest::newRow("show contact") << 2 << QList<int>{Role::NameLinesRole};
    }
    void settingsChangeOnlyTheirRoles()
    {
        QFETCH(int, setting);
        QFETCH(QList<int>, roles);
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&m_chat);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        const auto apply = [&](bool on) {
            if (setting == 0)
                model.setInkSaving(on);
            else if (setting == 1)
                model.setHideDates(on);
            else
                model.setShowContactInIndividual(on);
        };
        apply(true);
        apply(true); // no change, no signal
        QCOMPARE(reset.size(), 0);
        QCOMPARE(changed.size(), 1);
        const Changes changes = changesOf(changed);
        QCOMPARE(changes.rows.size(), m_chat.items.size());
        QCOMPARE(changes.roles, QSet<int>(roles.cbegin(), roles.cend()));
        if (setting == 0) {
            QCOMPARE(value(model, 1, Role::TextColorRole).value<QColor>(), QColor(Qt::black));
            QCOMPARE(value(model, 1, Role::BubbleFilledRole).toBool(), false);
            QCOMPARE(value(model, 1, Role::OutlineWidthRole).toReal(), 1.5);
        } else if (setting == 1) {
            QCOMPARE(value(model, 0, Role::DateLineRole).toString(), QString());
        } else {
            QCOMPARE(value(model, 0, Role::NameLinesRole).toStringList().size(), 2);
        }
    }

    void searchChangesOnlyAffectedRows()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&m_chat);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        const QList<SearchResult> results{{0, {0, 5}}, {1, {0, 5}}, {1, {13, 5}}};
        model.setSearchResults(results, 1);
        QCOMPARE(reset.size(), 0);
        Changes changes = changesOf(changed);
        QCOMPARE(changes.rows, (QSet<int>{0, 1}));
        QVERIFY(changes.roles.contains(Role::RichTextRole));
        QVERIFY(changes.roles.contains(Role::HighlightRangesRole));
        QVERIFY(!changes.roles.contains(Role::AttachmentsRole));

        const QVariantList ranges = value(model, 1, Role::HighlightRangesRole).toList();
        QCOMPARE(ranges.size(), 2);
        QCOMPARE(ranges[1].toMap()[QStringLiteral("start")].toInt(), 13);
        QCOMPARE(value(model, 1, Role::CurrentResultRangeRole).toMap()[QStringLiteral("start")].toInt(), 0);
        QCOMPARE(value(model, 1, Role::IsCurrentResultRole).toBool(), true);
        QCOMPARE(value(model, 0, Role::IsCurrentResultRole).toBool(), false);
        QVERIFY(
            value(model, 1, Role::RichTextRole).toString().contains(QLatin1String(currentHighlightColor)));

        // Stepping touches the old and the new current rows only.
        changed.clear();
        model.setCurrentResult(0);
        changes = changesOf(changed);
        QCOMPARE(changes.rows, (QSet<int>{0, 1}));
        QCOMPARE(changes.roles,
                 (QSet<int>{Role::RichTextRole, Role::CurrentResultRangeRole, Role::IsCurrentResultRole}));
        changed.clear();
        model.setCurrentResult(0);
        QCOMPARE(changed.size(), 0);

        // Clearing reports the rows that lose their highlights; stale rows are ignored.
        changed.clear();
        model.setSearchResults({{40, {0, 1}}}, 0);
        changes = changesOf(changed);
        QCOMPARE(changes.rows, (QSet<int>{0, 1}));
        QCOMPARE(value(model, 1, Role::HighlightRangesRole).toList().size(), 0);
        QVERIFY(!value(model, 1, Role::RichTextRole).toString().contains(QLatin1String("background")));
    }

    void visibleMessagesNarrowTheRows()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&m_chat);
        model.setVisibleMessages({1, 4, 77, -1});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(value(model, 0, Role::PlainTextRole).toString(), m_chat.items[1].message);
        QCOMPARE(value(model, 0, Role::ExtraSpacingRole).toInt(), 12); // out, then in
        QCOMPARE(model.rowForMessage(4), 1);
        QCOMPARE(model.rowForMessage(2), -1);
        model.setChat(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // The choice for "Copy All Selected" follows the messages, not the rows: a narrower range
    // moves the rows but keeps the messages it still shows chosen, and drops the hidden ones.
    void selectionFollowsTheMessagesThroughTheDateRange()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy chosen(&model, &MessageListModel::selectionChanged);
        model.setChat(&m_chat);
        QVERIFY(m_chat.items.size() >= 5);
        model.toggleSelected(4);
        model.toggleSelected(1);
        model.toggleSelected(2);
        model.toggleSelected(2);  // chosen again: no longer chosen
        model.toggleSelected(99); // no such row: nothing
        QCOMPARE(model.selectedCount(), 2);
        QCOMPARE(chosen.size(), 4);
        QCOMPARE(value(model, 1, Role::SelectedRole).toBool(), true);
        QCOMPARE(value(model, 2, Role::SelectedRole).toBool(), false);
        // In conversation order, whatever the order of choosing.
        QCOMPARE(model.selectedText(), m_chat.items[1].message + QLatin1Char('\n') + m_chat.items[4].message);

        model.setVisibleMessages({3, 4});
        QCOMPARE(model.selectedCount(), 1);
        QCOMPARE(value(model, 1, Role::SelectedRole).toBool(), true); // message 4, now row 1
        QCOMPARE(value(model, 0, Role::SelectedRole).toBool(), false);
        QCOMPARE(model.selectedText(), m_chat.items[4].message);

        model.clearSelection();
        QCOMPARE(model.selectedCount(), 0);
        QCOMPARE(model.selectedText(), QString());
        model.toggleSelected(0);
        model.setChat(&m_chat); // another conversation starts with nothing chosen
        QCOMPARE(model.selectedCount(), 0);
    }

    void arrivingFilesUpdateTheAttachmentRole()
    {
        Chat chat = m_chat;
        chat.items[4].attachments[1].filePath = QString();
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&chat);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        chat.items[4].attachments[1].filePath = m_picture;
        model.attachmentsChanged({4});
        const Changes changes = changesOf(changed);
        QCOMPARE(changes.rows, QSet<int>{4});
        QCOMPARE(changes.roles, QSet<int>{Role::AttachmentsRole});
        QCOMPARE(
            value(model, 4, Role::AttachmentsRole).toList()[1].toMap()[QStringLiteral("display")].toInt(),
            int(AttachmentDisplay::Picture));
    }
};

QUORLIN_TEST_MAIN(MessageListModelTest)
#include "tst_messagelistmodel.moc"
