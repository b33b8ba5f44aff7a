#include "common/clirunner.h"
#include "common/fixturedates.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

struct EffectCase {
    const char *identifier; // as the phone stores it in expressive_send_style_id
    const char *text;
    const char *label;
};

// One message per effect, outgoing and incoming alternating, and a plain one last.
const EffectCase effectCases[] = {
    {"com.apple.MobileSMS.expressivesend.impact", "Slammed down", "Sent with Slam"},
    {"com.apple.MobileSMS.expressivesend.loud", "Shouted out", "Sent with Loud Effect"},
    {"com.apple.MobileSMS.expressivesend.gentle", "Whispered softly", "Sent with Gentle Effect"},
    {"com.apple.MobileSMS.expressivesend.invisibleink", "Secret plans", "Sent with Invisible Ink"},
    {"com.apple.messages.effect.CKConfettiEffect", "Party time", "Sent with Confetti"},
    {"com.apple.messages.effect.CKHappyBirthdayEffect", "Happy birthday", "Sent with Balloons"},
    {"com.apple.messages.effect.CKFireworksEffect", "New year", "Sent with Fireworks"},
    {"com.apple.messages.effect.CKLasersEffect", "Pew pew", "Sent with Lasers"},
    {"com.apple.messages.effect.CKHeartEffect", "Much love", "Sent with Love"},
    {"com.apple.messages.effect.CKSpotlightEffect", "Look here", "Sent with Spotlight"},
    {"com.apple.messages.effect.CKEchoEffect", "Echo echo", "Sent with Echo"},
    {"com.apple.messages.effect.CKShootingStarEffect", "Make a wish", "Sent with Shooting Star"},
    {"com.apple.messages.effect.CKSparklesEffect", "We did it", "Sent with Celebration"},
    {"com.apple.messages.effect.CKFutureEffect", "From the future", "Sent with an effect"},
};

const char *const plainText = "Nothing special";

struct KindCase {
    const char *text;
    const char *balloon;
    qint64 associatedType;
    bool withAttachment;
    const char *kind;
    const char *unknownKind; // empty when the kind is known
};

const KindCase kindCases[] = {
    {"Just words", nullptr, 0, false, "text", ""},
    {"\xEF\xBF\xBC", nullptr, 0, true, "attachment", ""},
    {"Caption", nullptr, 0, true, "text", ""},
    {"Drawn", "com.apple.Handwriting.HandwritingProvider", 0, false, "app", ""},
    {"Game", "com.apple.messages.MSMessageExtensionBalloonPlugin:0000000000:com.example.game", 0, false,
     "app", ""},
    {"Lunch?", "com.apple.messages.Polls", 0, false, "poll", ""},
    {"Mystery", "com.apple.messages.FutureBalloon", 0, false, "unknown", "com.apple.messages.FutureBalloon"},
    {"Untargeted", nullptr, 2001, false, "tapback", ""},
    {"Odd code", nullptr, 1000, false, "unknown", "associated_message_type 1000"},
};

} // namespace

// Messages sent with an effect, read from a database in the phone's layout and exported in every
// format, each with its effect's label after its text.
class TestCliMessageKinds : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    CliRun run(const QStringList &arguments) const
    {
        return runCli(arguments, homeEnvironment(m_home.path()));
    }

    QByteArray exported(const QString &format, const QString &name,
                        const QString &chat = QStringLiteral("1")) const
    {
        return exportAndRead(m_home.path(), m_snapshot, chat, format, m_home.filePath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [ana, chatId] = sms.addOneToOneChat(QStringLiteral("+15557770001"));
        int minute = 0;
        for (const EffectCase &effect : effectCases) {
            MessageRow row;
            row.guid = QStringLiteral("E-%1").arg(minute);
            row.text = QString::fromUtf8(effect.text);
            row.date = onFixtureDay(9, minute);
            row.isFromMe = minute % 2;
            row.handleId = ana;
            row.expressiveSendStyleId = QString::fromUtf8(effect.identifier);
            row.chatIds = {chatId};
            sms.addMessage(row);
            ++minute;
        }
        MessageRow plain;
        plain.guid = QStringLiteral("E-plain");
        plain.text = QString::fromUtf8(plainText);
        plain.date = onFixtureDay(9, minute);
        plain.handleId = ana;
        plain.expressiveSendStyleId = QString(); // an empty column, as most rows have
        plain.chatIds = {chatId};
        sms.addMessage(plain);

        // A second conversation: one message with an emoji and a sticker tapback, and an emoji
        // tapback its sender took back.
        const qint64 bo = sms.addHandle(QStringLiteral("+15557770002"));
        ChatRow second = chatRow(QStringLiteral("iMessage;-;+15557770002"), QStringLiteral("+15557770002"));
        second.handleIds = {bo};
        const qint64 secondId = sms.addChat(second);
        MessageRow target;
        target.guid = QStringLiteral("T-target");
        target.text = QStringLiteral("Dinner at eight?");
        target.date = onFixtureDay(9, 30);
        target.isFromMe = 1;
        target.chatIds = {secondId};
        sms.addMessage(target);
        const auto tapback = [&](const QString &guid, qint64 code, int minute, const QString &emoji) {
            MessageRow row;
            row.guid = guid;
            row.date = onFixtureDay(9, minute);
            row.handleId = bo;
            row.associatedMessageGuid = QStringLiteral("p:0/T-target");
            row.associatedMessageType = code;
            if (!emoji.isEmpty())
                row.associatedMessageEmoji = emoji;
            row.chatIds = {secondId};
            return sms.addMessage(row);
        };
        tapback(QStringLiteral("T-1"), 2006, 31, QString::fromUcs4(U"\U0001F355"));
        tapback(QStringLiteral("T-2"), 2006, 32, QString::fromUcs4(U"\U0001F644"));
        tapback(QStringLiteral("T-3"), 3006, 33, QString::fromUcs4(U"\U0001F644"));
        const qint64 sticker = tapback(QStringLiteral("T-4"), 2007, 34, QString());
        AttachmentRow stickerFile;
        stickerFile.guid = QStringLiteral("A-sticker");
        stickerFile.filename = QStringLiteral("~/Library/Messages/StickerCache/x/sticker.heic");
        stickerFile.mimeType = QStringLiteral("image/heic");
        stickerFile.isSticker = 1;
        sms.addAttachment(sticker, stickerFile);

        // A third correspondent, on RCS and on iMessage, once by satellite: one conversation.
        const qint64 cy = sms.addHandle(QStringLiteral("+15557770003"), QStringLiteral("RCS"));
        const qint64 cyImessage = sms.addHandle(QStringLiteral("+15557770003"));
        ChatRow rcs = chatRow(QStringLiteral("RCS;-;+15557770003"), QStringLiteral("+15557770003"));
        rcs.serviceName = QStringLiteral("RCS");
        rcs.handleIds = {cy};
        const qint64 rcsId = sms.addChat(rcs);
        ChatRow imessage = chatRow(QStringLiteral("iMessage;-;+15557770003"), QStringLiteral("+15557770003"));
        imessage.handleIds = {cyImessage};
        const qint64 imessageId = sms.addChat(imessage);
        const auto serviceMessage = [&](const QString &text, const QString &service, qint64 chatId,
                                        int minute) {
            MessageRow row;
            row.guid = QStringLiteral("S-%1").arg(minute);
            row.text = text;
            row.service = service;
            row.date = onFixtureDay(9, minute);
            row.isFromMe = 1;
            row.chatIds = {chatId};
            sms.addMessage(row);
        };
        serviceMessage(QStringLiteral("Over RCS"), QStringLiteral("RCS"), rcsId, 40);
        serviceMessage(QStringLiteral("From the hills"), QStringLiteral("iMessageLite"), imessageId, 41);
        serviceMessage(QStringLiteral("Back online"), QStringLiteral("iMessage"), imessageId, 42);

        // Send Later: one message sent at its time, one still waiting.
        ChatRow later = chatRow(QStringLiteral("iMessage;-;+15557770004"), QStringLiteral("+15557770004"));
        later.handleIds = {sms.addHandle(QStringLiteral("+15557770004"))};
        const qint64 laterId = sms.addChat(later);
        for (const auto &[text, isSent, minute] :
             {std::tuple{"Went at nine", 1, 50}, std::tuple{"Still waiting", 0, 59}}) {
            MessageRow row;
            row.guid = QStringLiteral("L-%1").arg(minute);
            row.text = QString::fromUtf8(text);
            row.date = onFixtureDay(9, minute);
            row.isFromMe = 1;
            row.isSent = isSent;
            row.scheduleType = 2;
            row.chatIds = {laterId};
            sms.addMessage(row);
        }

        // One message of each kind a script can tell apart.
        ChatRow kinds = chatRow(QStringLiteral("iMessage;-;+15557770005"), QStringLiteral("+15557770005"));
        kinds.handleIds = {sms.addHandle(QStringLiteral("+15557770005"))};
        const qint64 kindsId = sms.addChat(kinds);
        for (const KindCase &kind : kindCases) {
            MessageRow row;
            row.guid = QString::fromUtf8(kind.text);
            row.text = QString::fromUtf8(kind.text);
            row.date = onFixtureDay(9, int(&kind - kindCases));
            row.chatIds = {kindsId};
            if (kind.balloon)
                row.balloonBundleId = QString::fromUtf8(kind.balloon);
            row.associatedMessageType = kind.associatedType;
            const qint64 id = sms.addMessage(row);
            if (kind.withAttachment) {
                AttachmentRow picture;
                picture.guid = QStringLiteral("A-") + row.guid;
                picture.filename = QStringLiteral("~/Library/SMS/Attachments/a/photo.jpg");
                picture.mimeType = QStringLiteral("image/jpeg");
                sms.addAttachment(id, picture);
            }
        }
        snapshot.write();
    }

    void kindsInJson()
    {
        const CliRun result =
            run({QStringLiteral("messages"), m_snapshot, QStringLiteral("6"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray items =
            QJsonDocument::fromJson(result.out).object().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), qsizetype(std::size(kindCases)));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            const KindCase &kind = kindCases[i];
            QCOMPARE(item.value(QStringLiteral("message")).toString(), QString::fromUtf8(kind.text));
            QCOMPARE(item.value(QStringLiteral("kind")).toString(), QString::fromUtf8(kind.kind));
            QCOMPARE(item.value(QStringLiteral("unknownKind")).toString(),
                     QString::fromUtf8(kind.unknownKind));
        }
    }

    void sendLater()
    {
        const QByteArray text = exported(QStringLiteral("text"), QStringLiteral("later.txt"), "5");
        QVERIFY2(text.contains("9:50 AM: Went at nine (Sent later)\n"), text.constData());
        QVERIFY2(text.endsWith("9:59 AM: Still waiting (Scheduled for 6/1/25 9:59 AM)"), text.constData());
        const QByteArray csv = exported(QStringLiteral("csv"), QStringLiteral("later.csv"), "5");
        QVERIFY2(csv.contains(",\"Went at nine (Sent later)\","), csv.constData());
        QVERIFY2(csv.contains(",\"Still waiting (Scheduled for 6/1/25 9:59 AM)\","), csv.constData());
        const QByteArray html = exported(QStringLiteral("html"), QStringLiteral("later-html"), "5");
        QVERIFY2(html.contains("Went at nine</div>\n  <div class='effect-label'>Sent later</div>"),
                 html.constData());
        QVERIFY(html.contains(
            "Still waiting</div>\n  <div class='effect-label'>Scheduled for 6/1/25 9:59 AM</div>"));

        const QString path = m_home.filePath(QStringLiteral("later.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("later.pdf"), "5").startsWith("%PDF"));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString drawn = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(drawn.indexOf(QStringLiteral("Went at nine")) < drawn.indexOf(QStringLiteral("Sent later")),
                 qPrintable(drawn));
        QVERIFY(drawn.indexOf(QStringLiteral("Still waiting")) <
                drawn.indexOf(QStringLiteral("Scheduled for 6/1/25 9:59 AM")));
    }

    void rcsAndSatellite()
    {
        const QString csv =
            QString::fromUtf8(exported(QStringLiteral("csv"), QStringLiteral("services.csv"), "3"));
        const QStringList lines = csv.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[1].contains(QStringLiteral(",\"rcs\",\"Over RCS\",")), qPrintable(csv));
        QVERIFY2(lines[2].contains(QStringLiteral(",\"satellite\",\"From the hills\",")), qPrintable(csv));
        QVERIFY2(lines[3].contains(QStringLiteral(",\"iMessage\",\"Back online\",")), qPrintable(csv));

        // RCS green as SMS, satellite blue as iMessage and noted under its bubble.
        const QString html =
            QString::fromUtf8(exported(QStringLiteral("html"), QStringLiteral("services-html"), "3"));
        QVERIFY2(html.contains(QStringLiteral("background: #34C759; color: #FFFFFF;\">Over RCS</div>")),
                 qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("background: #007AFF; color: #FFFFFF;\">From the hills</div>\n  "
                                             "<div class='effect-label'>via satellite</div>")));
        QCOMPARE(html.count(QStringLiteral("via satellite")), 1);

        const QString path = m_home.filePath(QStringLiteral("services.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("services.pdf"), "3").startsWith("%PDF"));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString drawn = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QCOMPARE(drawn.count(QStringLiteral("via satellite")), 1);
        QVERIFY(drawn.indexOf(QStringLiteral("From the hills")) <
                drawn.indexOf(QStringLiteral("via satellite")));
        QVERIFY(drawn.indexOf(QStringLiteral("via satellite")) <
                drawn.indexOf(QStringLiteral("Back online")));
    }

    // The pizza stays, the eye roll was taken back, and the sticker is named.
    void tapbacks()
    {
        const QString pizza = QString::fromUcs4(U"\U0001F355");
        const QString rolled = QString::fromUcs4(U"\U0001F644");
        const QString text =
            QString::fromUtf8(exported(QStringLiteral("text"), QStringLiteral("tapbacks.txt"), "2"));
        QVERIFY2(text.endsWith(QStringLiteral("Dinner at eight?\n  [Reactions: ") + pizza +
                               QStringLiteral(" +15557770002, a sticker +15557770002]")),
                 qPrintable(text));
        const QString csv =
            QString::fromUtf8(exported(QStringLiteral("csv"), QStringLiteral("tapbacks.csv"), "2"));
        QVERIFY2(csv.endsWith(QStringLiteral(",\"") + pizza +
                              QStringLiteral(" +15557770002; a sticker +15557770002\"")),
                 qPrintable(csv));
        QCOMPARE(csv.count(QLatin1Char('\n')), 1); // the tapbacks are no messages
        const QString html =
            QString::fromUtf8(exported(QStringLiteral("html"), QStringLiteral("tapbacks-html"), "2"));
        QVERIFY2(html.contains(QStringLiteral("<div class='reactions'>") + pizza +
                               QStringLiteral(" +15557770002 \u00B7 a sticker +15557770002</div>")),
                 qPrintable(html));
        for (const QString &output : {text, csv, html})
            QVERIFY(!output.contains(rolled));

        const QString path = m_home.filePath(QStringLiteral("tapbacks.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("tapbacks.pdf"), "2").startsWith("%PDF"));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        const QString drawn = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(drawn.contains(QStringLiteral("a sticker")), qPrintable(drawn));
        QVERIFY(drawn.indexOf(QStringLiteral("Dinner at eight?")) <
                drawn.indexOf(QStringLiteral("a sticker")));
    }

    void text()
    {
        const QByteArray text = exported(QStringLiteral("text"), QStringLiteral("effects.txt"));
        for (const EffectCase &effect : effectCases) {
            const QByteArray entry = QByteArray(effect.text) + " (" + effect.label + ")\n";
            QVERIFY2(text.contains(entry), text.constData());
            QCOMPARE(text.count(QByteArray(effect.label) + ')'), 1);
        }
        QVERIFY(text.endsWith(QByteArray(": ") + plainText));
    }

    void csv()
    {
        const QByteArray csv = exported(QStringLiteral("csv"), QStringLiteral("effects.csv"));
        for (const EffectCase &effect : effectCases) {
            const QByteArray field = ",\"" + QByteArray(effect.text) + " (" + effect.label + ")\",";
            QVERIFY2(csv.contains(field), csv.constData());
        }
        QVERIFY(csv.contains(",\"" + QByteArray(plainText) + "\","));
        QCOMPARE(csv.count("(Sent with "), qsizetype(std::size(effectCases)));
    }

    void html()
    {
        const QByteArray html = exported(QStringLiteral("html"), QStringLiteral("effects-html"));
        for (const EffectCase &effect : effectCases) {
            // Under the bubble, as the phone shows it; the text itself stays plain, Invisible Ink too.
            const QByteArray block =
                QByteArray(effect.text) + "</div>\n  <div class='effect-label'>" + effect.label + "</div>";
            QVERIFY2(html.contains(block), html.constData());
        }
        QCOMPARE(html.count("<div class='effect-label'>"), qsizetype(std::size(effectCases)));
        QVERIFY(html.contains(QByteArray(plainText) + "</div>\n  \n</div>"));
    }

    void pdf()
    {
        const QString path = m_home.filePath(QStringLiteral("effects.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("effects.pdf")).startsWith("%PDF"));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(60000));
        // Normalised: the PDF font joins "ff" into one ligature character.
        const QString drawn =
            QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        qsizetype previous = -1;
        for (const EffectCase &effect : effectCases) {
            const qsizetype text = drawn.indexOf(QString::fromUtf8(effect.text));
            const qsizetype label = drawn.indexOf(QString::fromUtf8(effect.label));
            QVERIFY2(text > previous && label > text, qPrintable(drawn));
            QCOMPARE(drawn.count(QString::fromUtf8(effect.label)), 1);
            previous = label;
        }
        QVERIFY(drawn.indexOf(QString::fromUtf8(plainText)) > previous);
        QCOMPARE(drawn.count(QStringLiteral("Sent with ")), qsizetype(std::size(effectCases)));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliMessageKinds)
#include "tst_climessagekinds.moc"
