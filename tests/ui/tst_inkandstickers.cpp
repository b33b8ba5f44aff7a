#include "common/testregistration.h"
#include "windowharness.h"

#include "app/chatdetailviewmodel.h"
#include "app/messagelistmodel.h"
#include "sample/samplemedia.h"
#include "sample/smsdatabasebuilder.h"

#include <QAccessible>
#include <QTimeZone>
#include <QtQuickTest/quicktest.h>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

const QString secret = QStringLiteral("The surprise is a puppy!");

QDateTime at(int hour)
{
    return QDateTime(QDate(2025, 6, 1), QTime(hour, 0), QTimeZone::utc());
}

// A message sent with Invisible Ink, then an answer that got a sticker laid on it.
void writeSnapshot()
{
    const QString folder = backupsFolder() + QStringLiteral("/00008030-00AA11BB22CC33DD/2025-06-02_09-00-00");
    sample::SnapshotBuilder snapshot(folder);
    sample::DeviceValues device;
    device.udid = QStringLiteral("00008030-00AA11BB22CC33DD");
    device.deviceName = QStringLiteral("Ann's iPhone");
    device.lastBackupDate = QDateTime(QDate(2025, 6, 2), QTime(9, 0), QTimeZone::utc());
    snapshot.setDevice(device);
    sample::SmsDatabaseBuilder &sms = snapshot.sms();
    const qint64 riley = sms.addHandle(QStringLiteral("+15550001111"));
    const qint64 chat = sms.addChat({QStringLiteral("iMessage;-;+15550001111"),
                                     QStringLiteral("+15550001111"),
                                     std::nullopt,
                                     std::nullopt,
                                     QStringLiteral("iMessage"),
                                     {riley}});
    const auto post = [&](const QString &guid, bool fromMe, std::optional<QString> text, int hour) {
        sample::MessageRow row;
        row.guid = guid;
        row.text = std::move(text);
        row.date = sample::SmsDatabaseBuilder::appleNanoseconds(at(hour));
        row.isFromMe = fromMe ? 1 : 0;
        row.handleId = fromMe ? 0 : riley;
        row.chatIds = {chat};
        return row;
    };

    sample::MessageRow ink = post(QStringLiteral("INK"), false, secret, 9);
    ink.expressiveSendStyleId = QStringLiteral("com.apple.MobileSMS.expressivesend.invisibleink");
    sms.addMessage(ink);
    sms.addMessage(post(QStringLiteral("ANSWER"), true, QStringLiteral("No way, send pictures"), 10));

    sample::MessageRow sticker = post(QStringLiteral("STICKER"), false, std::nullopt, 11);
    sticker.associatedMessageGuid = QStringLiteral("p:0/ANSWER");
    sticker.associatedMessageType = 2007;
    sticker.cacheHasAttachments = 1;
    const qint64 stickerRow = sms.addMessage(sticker);
    const QByteArray png = sample::stickerPNG();
    const QString path = QStringLiteral("Library/SMS/StickerCache/0%1/sticker.png").arg(stickerRow);
    snapshot.addFile(QStringLiteral("MediaDomain"), path, png);
    sample::AttachmentRow attachment;
    attachment.guid = QStringLiteral("S1");
    attachment.filename = QStringLiteral("~/") + path;
    attachment.mimeType = QStringLiteral("image/png");
    attachment.transferName = QStringLiteral("sticker.png");
    attachment.uti = QStringLiteral("public.png");
    attachment.totalBytes = png.size();
    attachment.isSticker = 1;
    sms.addAttachment(stickerRow, attachment);
    snapshot.write();
}

} // namespace

// A message sent with Invisible Ink stays covered until it is pressed, and a sticker tapback shows
// its picture in the reactions capsule, in the real window.
class InkAndStickersTest : public QObject {
    Q_OBJECT

public:
    explicit InkAndStickersTest(WindowTestHome &) {}

private:
    std::unique_ptr<LoadedWindow> m_window;

    QQuickItem *item(const QString &name) const { return m_window->find<QQuickItem>(name); }
    QQuickItem *messageList() const { return item(QStringLiteral("chatMessagesView")); }
    MessageListModel *messages() const
    {
        return item(QStringLiteral("chatDetailView"))
            ->property("viewModel")
            .value<ChatDetailViewModel *>()
            ->messages();
    }

    static QQuickItem *inside(QQuickItem *bubble, const QString &name)
    {
        const QList<QQuickItem *> found = LoadedWindow::descendants(bubble, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    QString rowName(int row) const
    {
        return messages()->data(messages()->index(row), MessageListModel::AccessibleNameRole).toString();
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        writeSnapshot();
        m_window = std::make_unique<LoadedWindow>();
        QVERIFY(m_window->window());
        m_window->openTheOnlyConversation(2);
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    void inkCoversTheBubbleAndItsWords()
    {
        QQuickItem *bubble = m_window->bubbleAt(0);
        QVERIFY(bubble);
        QVERIFY(bubble->property("inkCovered").toBool());
        QQuickItem *cover = inside(bubble, QStringLiteral("inkCover"));
        QQuickItem *body = inside(bubble, QStringLiteral("bubbleBackground"));
        QVERIFY(cover && body);
        QVERIFY(cover->isVisible());
        QCOMPARE(LoadedWindow::sceneRect(cover), LoadedWindow::sceneRect(body));
        // Neither the row's name nor the cover's speaks the hidden words.
        QVERIFY2(rowName(0).contains(QLatin1String("Hidden with Invisible Ink")), qPrintable(rowName(0)));
        QVERIFY2(!rowName(0).contains(QLatin1String("puppy")), qPrintable(rowName(0)));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(cover);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Reveal Message"));
        QVERIFY(inside(bubble, QStringLiteral("bubbleEffect"))
                    ->property("text")
                    .toString()
                    .contains(QLatin1String("Sent with Invisible Ink")));
        m_window->screenshot(QStringLiteral("conversation-invisible-ink"));
    }

    void theCurrentSearchMatchIsNeverCovered()
    {
        QTest::keySequence(m_window->window(), QKeySequence::Find);
        QTRY_VERIFY(item(QStringLiteral("messageSearchField"))->hasActiveFocus());
        m_window->type(QStringLiteral("puppy"));
        QTRY_COMPARE(item(QStringLiteral("searchCounter"))->property("text").toString(),
                     QStringLiteral("1 of 1"));
        QTRY_VERIFY(!m_window->bubbleAt(0)->property("inkCovered").toBool());
        QVERIFY(rowName(0).contains(QLatin1String("puppy")));
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QTRY_VERIFY(m_window->bubbleAt(0)->property("inkCovered").toBool());
    }

    void pressingTheCoverRevealsTheMessage()
    {
        QQuickItem *cover = inside(m_window->bubbleAt(0), QStringLiteral("inkCover"));
        QVERIFY(cover && cover->isVisible());
        m_window->click(cover);
        QTRY_VERIFY(!m_window->bubbleAt(0)->property("inkCovered").toBool());
        QVERIFY(!inside(m_window->bubbleAt(0), QStringLiteral("inkCover"))->isVisible());
        QVERIFY(rowName(0).contains(secret));
        m_window->screenshot(QStringLiteral("conversation-invisible-ink-revealed"));
    }

    void stickerTapbackShowsItsPicture()
    {
        QTRY_VERIFY(!messages()
                         ->data(messages()->index(1), MessageListModel::ReactionPicturesRole)
                         .toStringList()
                         .value(0)
                         .isEmpty());
        QQuickItem *bubble = m_window->bubbleAt(1);
        QVERIFY(bubble);
        QCOMPARE(bubble->property("reactions").toStringList(), QStringList{QStringLiteral("a sticker")});
        QQuickItem *capsule = inside(bubble, QStringLiteral("bubbleReactions"));
        QVERIFY(capsule && capsule->isVisible());
        QAccessibleInterface *name = QAccessible::queryAccessibleInterface(capsule);
        QCOMPARE(name->text(QAccessible::Name), QStringLiteral("Reactions: a sticker"));
        QQuickItem *picture = nullptr;
        QTRY_VERIFY((picture = inside(bubble, QStringLiteral("reactionSticker"))) &&
                    picture->property("status").toInt() == 1 /* Image.Ready */);
        QCOMPARE(picture->size(), QSizeF(20, 20));
        QVERIFY(LoadedWindow::sceneRect(capsule).contains(LoadedWindow::sceneRect(picture)));
        m_window->screenshot(QStringLiteral("conversation-sticker-tapback"));
    }
};

QUORLIN_WINDOW_TEST_MAIN(InkAndStickersTest)

#include "tst_inkandstickers.moc"
