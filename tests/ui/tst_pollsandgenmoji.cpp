#include "common/fixturedates.h"
#include "common/testregistration.h"
#include "windowharness.h"

#include "app/appstate.h"
#include "app/bubblerow.h"
#include "app/chatdetailviewmodel.h"
#include "sample/addressbookbuilder.h"
#include "sample/heicencoding.h"
#include "sample/pollpayloads.h"
#include "sample/samplemedia.h"
#include "sample/smsdatabasebuilder.h"

#include <QAccessible>
#include <QImage>
#include <QTimeZone>
#include <QtQuickTest/quicktest.h>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

const QString replacement = QString(QChar(0xFFFC));

// A group conversation with a poll and its votes, a poll whose payload cannot be read, a Genmoji
// within a text, and a Genmoji alone whose picture is not in the backup.
void writePollSnapshot()
{
    const QString folder = backupsFolder() + QStringLiteral("/00008030-00AA11BB22CC33DD/2025-06-02_09-00-00");
    sample::SnapshotBuilder snapshot(folder);
    sample::DeviceValues device;
    device.udid = QStringLiteral("00008030-00AA11BB22CC33DD");
    device.deviceName = QStringLiteral("Ann's iPhone");
    device.lastBackupDate = QDateTime(QDate(2025, 6, 2), QTime(9, 0), QTimeZone::utc());
    snapshot.setDevice(device);
    sample::AddressBookBuilder book;
    book.addPerson(
        {QStringLiteral("Ana"), QStringLiteral("Ruiz"), {}, {}, {QStringLiteral("+15557770001")}, {}, {}});
    book.addTo(snapshot);

    sample::SmsDatabaseBuilder &sms = snapshot.sms();
    const qint64 ana = sms.addHandle(QStringLiteral("+15557770001"));
    const qint64 bo = sms.addHandle(QStringLiteral("+15557770002"));
    const qint64 cy = sms.addHandle(QStringLiteral("+15557770003"));
    sample::ChatRow group =
        sample::chatRow(QStringLiteral("iMessage;+;chat-lunch"), QStringLiteral("chat-lunch"));
    group.displayName = QStringLiteral("Lunch crew");
    group.roomName = QStringLiteral("chat-lunch");
    group.handleIds = {ana, bo, cy};
    const qint64 chat = sms.addChat(group);
    const auto row = [&](const QString &guid, int minute, qint64 handle) {
        sample::MessageRow message;
        message.guid = guid;
        message.date = onFixtureDay(12, minute);
        message.isFromMe = handle == 0 ? 1 : 0;
        message.handleId = handle;
        message.chatIds = {chat};
        return message;
    };

    sample::MessageRow poll = row(QStringLiteral("POLL"), 0, 0);
    poll.text = replacement;
    poll.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
    poll.payloadData = sample::pollPayloadData(QStringLiteral("Where shall we eat on Friday?"),
                                               {{QStringLiteral("P"), QStringLiteral("Pizza by the river")},
                                                {QStringLiteral("S"), QStringLiteral("Sushi")},
                                                {QStringLiteral("T"), QStringLiteral("Tacos")}});
    sms.addMessage(poll);
    const auto vote = [&](int minute, qint64 handle, const QByteArray &payload) {
        sample::MessageRow message = row(QStringLiteral("VOTE-%1").arg(minute), minute, handle);
        message.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        message.associatedMessageGuid = QStringLiteral("p:0/POLL");
        message.associatedMessageType = 4000;
        message.payloadData = payload;
        sms.addMessage(message);
    };
    vote(1, ana, sample::pollVotePayloadData({QStringLiteral("P")}));
    vote(2, bo, sample::pollVotePayloadData({QStringLiteral("P")}));
    vote(3, 0, sample::pollVotePayloadData({QStringLiteral("S")}));
    vote(4, cy, QByteArray("unreadable"));

    sample::MessageRow broken = row(QStringLiteral("BROKEN"), 5, ana);
    broken.text = replacement;
    broken.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
    broken.payloadData = QByteArray("unreadable");
    sms.addMessage(broken);

    sample::MessageRow withText = row(QStringLiteral("GENMOJI"), 6, ana);
    withText.text = QStringLiteral("Look who came along ") + replacement;
    const qint64 withTextRow = sms.addMessage(withText);
    // Stored as HEIC, as the phone stores them, when this machine can write one.
    const std::optional<QByteArray> heic = sample::encodeHEIC(QImage::fromData(sample::stickerPNG()), 80);
    const QByteArray picture = heic.value_or(sample::stickerPNG());
    const QString name = heic ? QStringLiteral("cactus.heic") : QStringLiteral("cactus.png");
    const QString path = QStringLiteral("Library/SMS/Attachments/0g/01/") + name;
    snapshot.addFile(QStringLiteral("MediaDomain"), path, picture);
    sample::AttachmentRow cactus;
    cactus.guid = QStringLiteral("AT-cactus");
    cactus.filename = QStringLiteral("~/") + path;
    cactus.mimeType = heic ? QStringLiteral("image/heic") : QStringLiteral("image/png");
    cactus.transferName = name;
    cactus.totalBytes = picture.size();
    cactus.emojiImageShortDescription = QStringLiteral("smiling cactus");
    cactus.emojiImageContentIdentifier = QStringLiteral("GEN-1");
    sms.addAttachment(withTextRow, cactus);

    sample::MessageRow alone = row(QStringLiteral("GENMOJI-ALONE"), 7, bo);
    alone.text = replacement;
    const qint64 aloneRow = sms.addMessage(alone);
    sample::AttachmentRow taco = cactus;
    taco.guid = QStringLiteral("AT-taco");
    taco.filename = QStringLiteral("~/Library/SMS/Attachments/0h/02/taco.png"); // not in the backup
    taco.emojiImageShortDescription = QStringLiteral("dancing taco");
    sms.addAttachment(aloneRow, taco);

    sample::MessageRow last = row(QStringLiteral("LAST"), 8, 0);
    last.text = QStringLiteral("Pizza it is!");
    sms.addMessage(last);
    snapshot.write();
}

QString accessibleName(QObject *item)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
    return node ? node->text(QAccessible::Name) : QString();
}

} // namespace

// The poll card and Genmoji in the real window, on a fixture snapshot.
class PollsAndGenmojiViewTest : public QObject {
    Q_OBJECT

public:
    explicit PollsAndGenmojiViewTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    std::unique_ptr<LoadedWindow> m_window;

    QQuickItem *item(const QString &name) const { return m_window->find<QQuickItem>(name); }
    QQuickItem *messageList() const { return item(QStringLiteral("chatMessagesView")); }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        writePollSnapshot();
        m_window = std::make_unique<LoadedWindow>();
        QVERIFY(m_window->window());
        // The votes are counted on the poll, not shown as rows of their own.
        m_window->openTheOnlyConversation(5);
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    void pollIsACardOfItsOptions()
    {
        QQuickItem *bubble = m_window->bubbleAt(0);
        QVERIFY(bubble);
        QCOMPARE(bubble->property("bodyForm").toInt(), int(BodyForm::Poll));
        const QList<QQuickItem *> cards = LoadedWindow::shownIn(bubble, QStringLiteral("pollCard"));
        QCOMPARE(cards.size(), 1);
        QQuickItem *card = cards.first();
        QCOMPARE(accessibleName(card), QStringLiteral("Poll: Where shall we eat on Friday?"));
        QVERIFY(LoadedWindow::shownIn(bubble, QStringLiteral("bubbleText")).isEmpty());

        // The options in order, one under the other inside the card, each read out with its voters.
        const QList<QQuickItem *> options = LoadedWindow::shownIn(card, QStringLiteral("pollOption"));
        QStringList names;
        for (QQuickItem *option : options)
            names << accessibleName(option);
        QVERIFY2(names.size() == 4, qPrintable(names.join(QLatin1Char('|'))));
        QCOMPARE(names, (QStringList{QStringLiteral("Pizza by the river, 2 votes: Ana Ruiz, +15557770002"),
                                     QStringLiteral("Sushi, 1 vote: Me"), QStringLiteral("Tacos, 0 votes"),
                                     QStringLiteral("Other votes, 1 vote: +15557770003")}));
        const QRectF cardBox = LoadedWindow::sceneRect(card);
        qreal previousBottom =
            LoadedWindow::sceneRect(LoadedWindow::shownIn(card, QStringLiteral("pollTitle")).first())
                .bottom();
        for (QQuickItem *option : options) {
            const QRectF box = LoadedWindow::sceneRect(option);
            QVERIFY2(box.top() >= previousBottom - 0.5, qPrintable(accessibleName(option)));
            QVERIFY(cardBox.contains(box));
            previousBottom = box.bottom();
        }
        // Sent by me: on the right, as my bubbles are, and no wider than a bubble may be.
        QVERIFY(cardBox.right() > m_window->window()->width() / 2.0);
        QVERIFY(card->width() <= bubble->property("maximumContentWidth").toReal());
        // The voters' line sits under its option's text, in the card.
        QQuickItem *voters =
            LoadedWindow::shownIn(options.first(), QStringLiteral("pollOptionVoters")).first();
        QCOMPARE(voters->property("text").toString(), QStringLiteral("Ana Ruiz, +15557770002"));
        QVERIFY(LoadedWindow::sceneRect(voters).top() >=
                LoadedWindow::sceneRect(
                    LoadedWindow::shownIn(options.first(), QStringLiteral("pollOptionText")).first())
                        .bottom() -
                    0.5);
        m_window->screenshot(QStringLiteral("conversation-poll"));

        // A poll whose payload cannot be read is still a card: "Poll", with no options.
        QQuickItem *broken = m_window->bubbleAt(1);
        QVERIFY(broken);
        const QList<QQuickItem *> brokenCards = LoadedWindow::shownIn(broken, QStringLiteral("pollCard"));
        QCOMPARE(brokenCards.size(), 1);
        QCOMPARE(accessibleName(brokenCards.first()), QStringLiteral("Poll"));
        QVERIFY(LoadedWindow::shownIn(brokenCards.first(), QStringLiteral("pollOption")).isEmpty());
    }

    void genmojiIsShownAtTextSize()
    {
        // Its file is copied out of the backup after the rows show; the row is redrawn then, so its
        // items are looked up once it has.
        const auto copied = [this] {
            QQuickItem *row = m_window->bubbleAt(2);
            return row && row->property("genmoji")
                              .toList()
                              .value(0)
                              .toMap()
                              .value(QStringLiteral("available"))
                              .toBool();
        };
        QTRY_VERIFY(copied());
        QQuickItem *bubble = m_window->bubbleAt(2);
        QVERIFY(bubble);
        const QList<QQuickItem *> texts = LoadedWindow::shownIn(bubble, QStringLiteral("bubbleText"));
        QCOMPARE(texts.size(), 1);
        QQuickItem *text = texts.first();
        QVERIFY(text->property("text").toString().contains(QStringLiteral("alt=\"smiling cactus\"")));
        // Drawn on the line of the words it stands among, as tall as that line.
        const int place = int(QStringLiteral("Look who came along ").size());
        QRectF glyph;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, glyph),
                                  Q_ARG(int, place));
        QRectF before;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, before), Q_ARG(int, 0));
        QCOMPARE(glyph.top(), before.top());
        QVERIFY(glyph.height() <= 24);
        QVERIFY2(text->height() <= 24, qPrintable(QString::number(text->height()))); // one line
        // Its picture is there: the yellow of the sticker, within the glyph's place.
        const QRectF shown = text->mapRectToScene(QRectF(glyph.left(), glyph.top(), 17, glyph.height()));
        const auto yellowPixels = [&] {
            const QImage grab = m_window->window()->grabWindow();
            const qreal ratio = grab.devicePixelRatio();
            int count = 0;
            for (int y = int(shown.top() * ratio); y < int(shown.bottom() * ratio); ++y)
                for (int x = int(shown.left() * ratio); x < int(shown.right() * ratio); ++x) {
                    const QColor c = grab.pixelColor(x, y);
                    count += c.red() > 200 && c.green() > 150 && c.blue() < 120 ? 1 : 0;
                }
            return count;
        };
        QTRY_VERIFY(yellowPixels() > 20);
        // Not also drawn as a picture under the text.
        QVERIFY(LoadedWindow::shownIn(bubble, QStringLiteral("attachmentImageView")).isEmpty());
        QVERIFY(LoadedWindow::sceneRect(bubble).height() < 120);
        m_window->screenshot(QStringLiteral("conversation-genmoji"));

        // Alone and without its picture: its label in the bubble, read out by its description.
        QQuickItem *alone = m_window->bubbleAt(3);
        QVERIFY(alone);
        const QList<QQuickItem *> loneText = LoadedWindow::shownIn(alone, QStringLiteral("bubbleText"));
        QCOMPARE(loneText.size(), 1);
        QVERIFY(loneText.first()->property("text").toString().contains(
            QStringLiteral("[Genmoji: dancing taco]")));
        QVERIFY(
            alone->property("accessibleName").toString().contains(QStringLiteral("[Genmoji: dancing taco]")));
    }
};

QUORLIN_WINDOW_TEST_MAIN(PollsAndGenmojiViewTest)
#include "tst_pollsandgenmoji.moc"
