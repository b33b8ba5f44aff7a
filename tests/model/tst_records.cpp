#include "common/testregistration.h"
#include "model/attachment.h"
#include "model/backupinfo.h"
#include "model/chat.h"
#include "model/deviceinfo.h"
#include "model/message.h"
#include "model/messageeffect.h"

#include <QSet>
#include <QTest>

using namespace quorlin;

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void kindForMimeType_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<Attachment::Kind>("kind");
        QTest::newRow("capital png") << "IMAGE/PNG" << Attachment::Kind::image;
        QTest::newRow("sticker") << "image/x-apple-sticker" << Attachment::Kind::sticker;
        QTest::newRow("quicktime") << "video/quicktime" << Attachment::Kind::video;
        QTest::newRow("audio") << "audio/x-caf" << Attachment::Kind::audio;
        QTest::newRow("octet") << "application/octet-stream" << Attachment::Kind::other;
        QTest::newRow("text") << "text/plain" << Attachment::Kind::other;
        QTest::newRow("empty") << "" << Attachment::Kind::other;
    }
    void kindForMimeType()
    {
        QFETCH(QString, mime);
        QFETCH(Attachment::Kind, kind);
        QCOMPARE(quorlin::kindForMimeType(mime), kind);
    }

    void rawValues()
    {
        QCOMPARE(reactionTypeFromStoredValue(2006), Reaction::Type::emoji);
        QCOMPARE(reactionTypeFromStoredValue(2007), Reaction::Type::sticker);
        QCOMPARE(reactionTypeFromStoredValue(2008), std::nullopt);
        QCOMPARE(reactionTypeFromStoredValue(1999), std::nullopt);
        QCOMPARE(reactionTypeFromStoredValue(3000), std::nullopt);
        QCOMPARE(reactionTypeFromStoredValue(2004), Reaction::Type::emphasize);
        QCOMPARE(toStoredValue(Reaction::Type::question), 2005);
        QCOMPARE(directionFromStoredValue(QStringLiteral("system")), Message::Direction::system);
        QCOMPARE(directionFromStoredValue(QStringLiteral("IN")), std::nullopt);
        QCOMPARE(toStoredValue(Message::ServiceType::iMessage), QStringLiteral("iMessage"));
        QCOMPARE(serviceTypeFromStoredValue(QStringLiteral("sms")), Message::ServiceType::sms);
        QCOMPARE(serviceTypeFromStoredValue(QStringLiteral("rcs")), Message::ServiceType::rcs);
        QCOMPARE(toStoredValue(Message::ServiceType::satellite), QStringLiteral("satellite"));
        QCOMPARE(serviceNote(Message::ServiceType::satellite), QStringLiteral("via satellite"));
        QCOMPARE(serviceNote(Message::ServiceType::rcs), QString());
        QCOMPARE(kindFromStoredValue(QStringLiteral("link")), Attachment::Kind::link);
        QCOMPARE(chatStyleTypeFromStoredValue(QStringLiteral("whatsapp")), ChatStyle::Type::whatsapp);
        QCOMPARE(sourceFromStoredValue(QStringLiteral("finder")), BackupInfo::Source::finder);
        QCOMPARE(sourceFromStoredValue(QStringLiteral("Finder")), std::nullopt);
        QCOMPARE(toStoredValue(BackupInfo::Source::appManaged), QStringLiteral("appManaged"));
    }

    void exportBody_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("balloon");
        QTest::addColumn<QString>("expected");
        using O = std::optional<QString>;
        QTest::newRow("text wins") << " hi " << O(QStringLiteral("x.Handwriting")) << " hi ";
        QTest::newRow("handwriting") << "  " << O(QStringLiteral("com.apple.Handwriting.x"))
                                     << "[Handwritten message]";
        QTest::newRow("no balloon") << "  " << O() << "  ";
        QTest::newRow("digital touch") << "" << O(QStringLiteral("DigitalTouchBalloon")) << "[Digital Touch]";
        QTest::newRow("sticker before audio") << "\n" << O(QStringLiteral("StickerAudio")) << "[Sticker]";
        QTest::newRow("audio") << "" << O(QStringLiteral("Audio")) << "[Audio message]";
        QTest::newRow("case sensitive") << "" << O(QStringLiteral("handwriting")) << "[Message attachment]";
    }
    void exportBody()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, balloon);
        QFETCH(QString, expected);
        Message message;
        message.message = text;
        message.balloonBundleId = balloon;
        QCOMPARE(message.exportBody(), expected);
    }

    void sendEffectLabels_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("label");
        const QString bubble = QStringLiteral("com.apple.MobileSMS.expressivesend.");
        const QString screen = QStringLiteral("com.apple.messages.effect.");
        QTest::newRow("slam") << bubble + "impact"
                              << "Sent with Slam";
        QTest::newRow("loud") << bubble + "loud"
                              << "Sent with Loud Effect";
        QTest::newRow("gentle") << bubble + "gentle"
                                << "Sent with Gentle Effect";
        QTest::newRow("invisible ink") << bubble + "invisibleink"
                                       << "Sent with Invisible Ink";
        QTest::newRow("confetti") << screen + "CKConfettiEffect"
                                  << "Sent with Confetti";
        QTest::newRow("balloons") << screen + "CKHappyBirthdayEffect"
                                  << "Sent with Balloons";
        QTest::newRow("fireworks") << screen + "CKFireworksEffect"
                                   << "Sent with Fireworks";
        QTest::newRow("lasers") << screen + "CKLasersEffect"
                                << "Sent with Lasers";
        QTest::newRow("love") << screen + "CKHeartEffect"
                              << "Sent with Love";
        QTest::newRow("spotlight") << screen + "CKSpotlightEffect"
                                   << "Sent with Spotlight";
        QTest::newRow("echo") << screen + "CKEchoEffect"
                              << "Sent with Echo";
        QTest::newRow("shooting star") << screen + "CKShootingStarEffect"
                                       << "Sent with Shooting Star";
        QTest::newRow("celebration") << screen + "CKSparklesEffect"
                                     << "Sent with Celebration";
        // Unknown, differently spelt or later identifiers still say an effect was used.
        QTest::newRow("unknown screen effect") << screen + "CKSomethingNewEffect"
                                               << "Sent with an effect";
        QTest::newRow("letter case differs") << bubble + "Impact"
                                             << "Sent with an effect";
        QTest::newRow("not an identifier") << "x"
                                           << "Sent with an effect";
    }
    void sendEffectLabels()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, label);
        QCOMPARE(sendEffectLabel(identifier), label);
        QCOMPARE(isInvisibleInk(identifier), identifier.endsWith(QLatin1String(".invisibleink")));
        Message message;
        QCOMPARE(message.effectLabel(), QString());
        message.sendEffectId = identifier;
        QCOMPARE(message.effectLabel(), label);
    }

    void scheduleNotes_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("sentLater");
        QTest::addColumn<std::optional<QString>>("date");
        QTest::addColumn<QString>("note");
        using O = std::optional<QString>;
        QTest::newRow("ordinary") << false << false << O(QStringLiteral("6/1/25")) << "";
        QTest::newRow("waiting") << true << false << O(QStringLiteral("6/1/25"))
                                 << "Scheduled for 6/1/25 9:00 AM";
        QTest::newRow("waiting, undated") << true << false << O() << "Scheduled";
        QTest::newRow("sent") << false << true << O(QStringLiteral("6/1/25")) << "Sent later";
    }
    void scheduleNotes()
    {
        QFETCH(bool, scheduled);
        QFETCH(bool, sentLater);
        QFETCH(std::optional<QString>, date);
        QFETCH(QString, note);
        Message message;
        message.isScheduled = scheduled;
        message.wasSentLater = sentLater;
        message.date = date;
        if (date)
            message.time = QStringLiteral("9:00 AM");
        QCOMPARE(message.scheduleNote(), note);
        // Each note under the bubble in its place: effect, transport, schedule.
        message.sendEffectId = QStringLiteral("com.apple.messages.effect.CKEchoEffect");
        message.serviceType = Message::ServiceType::satellite;
        QStringList expected{QStringLiteral("Sent with Echo"), QStringLiteral("via satellite")};
        if (!note.isEmpty())
            expected << note;
        QCOMPARE(message.bubbleNotes(), expected);
    }

    void kinds()
    {
        Message message;
        message.message = QStringLiteral("hi");
        QCOMPARE(message.kind(), QStringLiteral("text"));
        message.direction = Message::Direction::system;
        QCOMPARE(message.kind(), QStringLiteral("system"));
        message.direction = Message::Direction::in;
        message.isUnsent = true; // withdrawn: a system line whatever it was
        message.balloonBundleId = QStringLiteral("com.example.unknown");
        QCOMPARE(message.kind(), QStringLiteral("system"));
        QCOMPARE(message.unknownKindIdentifier(), QString());
        message.isUnsent = false;
        QCOMPARE(message.kind(), QStringLiteral("unknown"));
        QCOMPARE(message.unknownKindIdentifier(), QStringLiteral("com.example.unknown"));
        message.associatedMessageType = 4000; // a poll vote without its poll
        QCOMPARE(message.unknownKindIdentifier(), QStringLiteral("associated_message_type 4000"));
    }

    void chatEqualityById()
    {
        Chat a;
        Chat b = a;
        b.items.append(Message{});
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        Chat c;
        QVERIFY(!(a == c));
    }

    // Every record gets its own identifier, a well-formed random UUID.
    void recordIdsAreDistinctRandomUuids()
    {
        QSet<QUuid> seen;
        for (int i = 0; i < 20000; ++i) {
            const QUuid id = Message{}.id;
            QCOMPARE(id.version(), QUuid::Random);
            QCOMPARE(id.variant(), QUuid::DCE);
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 20000);
        QVERIFY(Attachment{}.id != Attachment{}.id);
        QVERIFY(Reaction{}.id != Reaction{}.id);
    }

    void bubbleColors()
    {
        ChatStyle style;
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::sms),
                 CodableColor({0.204, 0.78, 0.349}).toColor());
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::unknown),
                 CodableColor({0, 0.478, 1}).toColor());
        // RCS is coloured as SMS, iMessage by satellite as iMessage.
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::rcs),
                 CodableColor({0.204, 0.78, 0.349}).toColor());
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::satellite),
                 CodableColor({0, 0.478, 1}).toColor());
        style.type = ChatStyle::Type::custom;
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::iMessage),
                 CodableColor({0.608, 0.349, 0.714}).toColor());
        style.customOutgoingColor = CodableColor{0.1, 0.2, 0.3};
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::sms),
                 CodableColor({0.1, 0.2, 0.3}).toColor());
        QCOMPARE(style.incomingBubbleColor(), CodableColor({0.925, 0.937, 0.945}).toColor());
        style.type = ChatStyle::Type::whatsapp;
        QCOMPARE(style.outgoingBubbleColor(Message::ServiceType::sms),
                 CodableColor({0.85, 0.96, 0.78}).toColor());
    }

    void backupEqualityByLocation()
    {
        BackupInfo a;
        a.location = QStringLiteral("/x/y");
        a.sizeBytes = 1;
        BackupInfo b = a;
        b.sizeBytes = 2;
        QCOMPARE(a, b);
        QSet<BackupInfo> set{a, b};
        QCOMPARE(set.size(), 1);
    }

    void deviceEqualityByAllFields()
    {
        DeviceInfo a{QStringLiteral("u"), QStringLiteral("n"), QStringLiteral("p"), QStringLiteral("v"),
                     true};
        DeviceInfo b = a;
        b.isPaired = false;
        QVERIFY(!(a == b));
    }

    void displayLabel()
    {
        BackupInfo backup;
        backup.deviceName = QStringLiteral("Ann's iPhone");
        backup.backupDate = QDateTime(QDate(2025, 3, 2), QTime(15, 4));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(backup.displayLabel().startsWith(QStringLiteral("Ann's iPhone \u2014 Mar 2, 2025")),
                 qPrintable(backup.displayLabel()));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
