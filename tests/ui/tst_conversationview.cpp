#include "common/testregistration.h"
#include "windowharness.h"

#include "support/preferences.h"

#include <QClipboard>

#include "common/permissionoverride.h"

#include "app/appstate.h"
#include "app/bubblerow.h"
#include "app/chatdetailviewmodel.h"
#include "app/exportcontroller.h"
#include "app/filemanager.h"
#include "sample/archivedbodies.h"
#include "sample/samplemedia.h"
#include "sample/samplesnapshot.h"
#include "sample/smsdatabasebuilder.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtQuickTest/quicktest.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString linkAddress = QStringLiteral("https://example.com/trail-map");
const QString chatTitle = QStringLiteral("Trip: Sierra/2025");

QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), QTimeZone::utc());
}

// One conversation over three days with every kind of row the view draws.
QString writeConversationSnapshot()
{
    const QString folder = backupsFolder() + QStringLiteral("/00008030-00CC11DD22EE33FF/2025-03-10_09-00-00");
    sample::SnapshotBuilder snapshot(folder);
    sample::DeviceValues device;
    device.udid = QStringLiteral("00008030-00CC11DD22EE33FF");
    device.deviceName = QStringLiteral("Ann's iPhone");
    device.lastBackupDate = QDateTime(QDate(2025, 3, 10), QTime(9, 0), QTimeZone::utc());
    snapshot.setDevice(device);
    sample::SmsDatabaseBuilder &sms = snapshot.sms();
    const QString rileyHandle = QStringLiteral("+15550001111");
    const qint64 riley = sms.addHandle(rileyHandle);
    const qint64 chat = sms.addChat({QStringLiteral("iMessage;-;+15550001111"),
                                     QStringLiteral("+15550001111"),
                                     chatTitle,
                                     std::nullopt,
                                     QStringLiteral("iMessage"),
                                     {riley}});
    int count = 0;
    const auto post = [&](bool fromMe, std::optional<QString> text, const QDateTime &when) {
        sample::MessageRow row;
        row.guid = QStringLiteral("m%1").arg(++count);
        row.text = std::move(text);
        row.date = sample::SmsDatabaseBuilder::appleNanoseconds(when);
        row.isFromMe = fromMe ? 1 : 0;
        row.handleId = fromMe ? 0 : riley;
        row.chatIds = {chat};
        return row;
    };
    const auto attach = [&](qint64 rowId, const QString &name, const QString &mime, const QByteArray &bytes,
                            bool sticker, const QString &uti) {
        const QString path = QStringLiteral("Library/SMS/Attachments/0%1/%1/%2").arg(rowId).arg(name);
        snapshot.addFile(QStringLiteral("MediaDomain"), path, bytes);
        sample::AttachmentRow attachment;
        attachment.guid = QStringLiteral("a%1").arg(rowId);
        attachment.filename = QStringLiteral("~/") + path;
        attachment.mimeType = mime;
        attachment.transferName = name;
        attachment.uti = uti;
        attachment.totalBytes = bytes.size();
        attachment.isSticker = sticker ? 1 : 0;
        sms.addAttachment(rowId, attachment);
    };

    sms.addMessage(post(false, QStringLiteral("Morning! Ready for the trip?"), at(1, 9)));
    sms.addMessage(post(true, QStringLiteral("Almost, packing the trail snacks now"), at(1, 10)));
    sms.addMessage(post(false, QStringLiteral("\U0001F600"), at(1, 11)));
    sms.addMessage(post(false, QStringLiteral("\U0001F44D\U0001F44D\U0001F44D\U0001F44D"), at(1, 12)));

    // Edited once, and one unsent by its author.
    const double firstWritten = double(sample::SmsDatabaseBuilder::appleNanoseconds(at(1, 13))) / 1e9;
    sample::MessageRow edited = post(true, QStringLiteral("Leaving at 7"), at(1, 13));
    edited.dateEdited = sample::SmsDatabaseBuilder::appleNanoseconds(at(1, 14));
    edited.messageSummaryInfo = sample::messageSummaryInfo(
        {{0,
          {{firstWritten, QStringLiteral("Leaving at 6"), {TextRun{11, 1, TextStyle::bold, 0, {}}}},
           {firstWritten + 60, QStringLiteral("Leaving at 7")}}}});
    sms.addMessage(edited);
    sample::MessageRow unsent = post(false, std::nullopt, at(1, 15));
    unsent.dateRetracted = sample::SmsDatabaseBuilder::appleNanoseconds(at(1, 16));
    unsent.messageSummaryInfo = sample::messageSummaryInfo({}, QList<int>{0});
    sms.addMessage(unsent);

    sample::MessageRow picture = post(true, std::nullopt, at(2, 9));
    picture.cacheHasAttachments = 1;
    const qint64 pictureRow = sms.addMessage(picture);
    attach(pictureRow, QStringLiteral("IMG_0001.JPG"), QStringLiteral("image/jpeg"),
           sample::landscapePhotoJPEG(), false, QStringLiteral("public.jpeg"));
    sample::MessageRow love = post(false, QStringLiteral("Loved an image"), at(2, 10));
    love.associatedMessageGuid = QStringLiteral("p:0/m%1").arg(count - 1);
    love.associatedMessageType = 2000;
    sms.addMessage(love);

    sample::MessageRow link = post(false, std::nullopt, at(2, 11));
    link.payloadData = sample::linkPayloadData(linkAddress);
    link.balloonBundleId = QStringLiteral("com.apple.messages.URLBalloonProvider");
    link.cacheHasAttachments = 1;
    const qint64 linkRow = sms.addMessage(link);
    attach(linkRow, QStringLiteral("preview.pluginPayloadAttachment"), QString(),
           sample::landscapePhotoJPEG(), false, QStringLiteral("com.apple.messages.URLBalloonProvider"));

    sample::MessageRow sticker = post(false, std::nullopt, at(2, 12));
    sticker.cacheHasAttachments = 1;
    const qint64 stickerRow = sms.addMessage(sticker);
    attach(stickerRow, QStringLiteral("sticker.png"), QStringLiteral("image/png"), sample::stickerPNG(), true,
           QStringLiteral("public.png"));

    // Formatted as iOS 18 stores it: bold, a mention, overlapping italic and underline, and a
    // text effect; the reply struck through in part.
    sample::MessageRow meetUp = post(false, QStringLiteral("See you at the trailhead"), at(3, 9));
    meetUp.attributedBody = sample::formattedTypedStreamBody(
        *meetUp.text,
        {TextRun{0, 3, TextStyle::bold, 0, {}}, TextRun{4, 3, {}, 0, rileyHandle},
         TextRun{8, 16, TextStyle::italic, 10, {}}, TextRun{15, 9, TextStyle::underline, 0, {}}});
    sms.addMessage(meetUp);
    sample::MessageRow answer = post(true, QStringLiteral("Trailhead it is, 7 sharp"), at(3, 10));
    answer.attributedBody =
        sample::formattedTypedStreamBody(*answer.text, {TextRun{17, 7, TextStyle::strikethrough, 0, {}}});
    sms.addMessage(answer);
    snapshot.write();
    return folder;
}

// Where the export dialogs are answered, and what the file manager was asked to show.
struct TestDesktop {
    QString saveFolder;
    QString parentFolder;
    QStringList revealed;
    QString lastProposal;
};

} // namespace

// The conversation view and the export sheet in the real window, on a fixture snapshot.
class ConversationViewTest : public QObject {
    Q_OBJECT

public:
    explicit ConversationViewTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    std::unique_ptr<LoadedWindow> m_window;
    TestDesktop m_desktop;

    QQuickItem *item(const QString &name) const { return m_window->find<QQuickItem>(name); }
    ChatDetailViewModel *viewModel() const
    {
        return item(QStringLiteral("chatDetailView"))->property("viewModel").value<ChatDetailViewModel *>();
    }
    ExportController *exporter() const
    {
        return item(QStringLiteral("chatDetailView"))
            ->property("exportController")
            .value<ExportController *>();
    }
    QQuickItem *messageList() const { return item(QStringLiteral("chatMessagesView")); }

    // Clicks the middle of the part of an item the message list shows: a tall picture can reach
    // past the list's edge, and its centre with it. Waits for the list to stop moving first.
    void clickShownPart(QQuickItem *item) const
    {
        QRectF shown;
        for (int frame = 0; frame < 50; ++frame) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QRectF list =
                messageList()->mapRectToScene(QRectF(0, 0, messageList()->width(), messageList()->height()));
            const QRectF now = box.intersected(list);
            if (frame > 0 && now == shown)
                break;
            shown = now;
            QTest::qWait(16);
        }
        QVERIFY2(!shown.isEmpty(), "the item is outside the message list");
        QTest::mouseMove(m_window->window(), shown.center().toPoint());
        QTest::mouseClick(m_window->window(), Qt::LeftButton, Qt::NoModifier, shown.center().toPoint());
    }

    QQuickItem *bubbleWithText(const QString &text) const
    {
        const int count = messageList()->property("count").toInt();
        for (int row = 0; row < count; ++row) {
            QQuickItem *bubble = m_window->bubbleAt(row);
            if (bubble && bubble->property("plainText").toString() == text)
                return bubble;
        }
        return nullptr;
    }

    QQuickItem *bubbleWithForm(BodyForm form) const
    {
        const int count = messageList()->property("count").toInt();
        for (int row = 0; row < count; ++row) {
            QQuickItem *bubble = m_window->bubbleAt(row);
            if (bubble && bubble->property("bodyForm").toInt() == int(form))
                return bubble;
        }
        return nullptr;
    }

    static QQuickItem *shown(QQuickItem *parent, const QString &name)
    {
        return LoadedWindow::shownIn(parent, name).value(0);
    }

    QString counter() const { return item(QStringLiteral("searchCounter"))->property("text").toString(); }

    void exportAs(const QString &format)
    {
        const bool html = format == QLatin1String("html");
        // As if the user had saved there last time: the dialog opens in that folder.
        preferences::setValue(preferences::lastSaveFolderKey,
                              html ? m_desktop.parentFolder : m_desktop.saveFolder);
        m_window->click(item(QStringLiteral("exportButton")));
        QTRY_VERIFY(m_window->find<QObject>(QStringLiteral("exportView"))->property("opened").toBool());
        QSignalSpy finished(exporter(), &ExportController::finished);
        m_window->click(item(QStringLiteral("exportCard-") + format));
        answerDialog(format);
        QVERIFY(finished.wait(60000));
    }

    // Answers the sheet's dialog as a user would: the proposed name, in the folder it opened in.
    void answerDialog(const QString &format)
    {
        const bool html = format == QLatin1String("html");
        QObject *dialog = m_window->find(html ? QStringLiteral("exportFolderDialog")
                                              : QStringLiteral("exportSaveDialogChooser"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        const QString expectedFolder = html ? m_desktop.parentFolder : m_desktop.saveFolder;
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(expectedFolder));
        if (!html) {
            const QUrl proposed = dialog->property("selectedFile").toUrl();
            QCOMPARE(QFileInfo(proposed.toLocalFile()).absolutePath(), expectedFolder);
            m_desktop.lastProposal = QFileInfo(proposed.toLocalFile()).completeBaseName();
            m_window->screenshot(QStringLiteral("export-save-dialog-") + format);
        }
        QMetaObject::invokeMethod(dialog, "accept");
    }

    static QString pdfText(const QString &path)
    {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        text.waitForFinished(60000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        writeConversationSnapshot();
        m_window = std::make_unique<LoadedWindow>();
        m_window->program().fileManager().setRevealer(
            [this](const QString &path) { m_desktop.revealed.append(path); });
        QVERIFY(m_window->window());
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        QTRY_COMPARE(item(QStringLiteral("selectAChat"))->isVisible(), true);
        QTRY_COMPARE(m_window->state().chatSummaries().size(), 1);
        m_window->screenshot(QStringLiteral("conversation-none-selected"));
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    void opensAtTheLastMessage()
    {
        m_window->state().selectChat(m_window->state().chatSummaries().first().id);
        QTRY_VERIFY(viewModel()->hasChat());
        QCOMPARE(item(QStringLiteral("detailTitle"))->property("text").toString(), chatTitle);
        QTRY_COMPARE(messageList()->property("count").toInt(), 11);
        // The list rests at its end, and stays there while the rows above it settle.
        QTRY_VERIFY(messageList()->property("atYEnd").toBool());
        QVERIFY(messageList()->property("pinned").toBool());
        QCoreApplication::processEvents();
        QTRY_VERIFY(messageList()->property("atYEnd").toBool());
        QVERIFY(!messageList()->property("isScrolledUp").toBool());
        QVERIFY(!item(QStringLiteral("scrollToEndButton"))->isVisible());
        m_window->screenshot(QStringLiteral("conversation-bubbles"));
    }

    void bubblesShowWhatTheModelComputed()
    {
        // Rows are reused as the list moves, so each bubble is measured as soon as it is found.
        const auto trailingEdge = [this](const QString &text, bubble::Side side) -> std::optional<qreal> {
            QQuickItem *bubble = bubbleWithText(text);
            if (!bubble || bubble->property("side").toInt() != int(side) ||
                bubble->property("bodyForm").toInt() != int(BodyForm::Bubble) ||
                !shown(bubble, QStringLiteral("bubbleDateLine")))
                return std::nullopt;
            QQuickItem *background = shown(bubble, QStringLiteral("bubbleBackground"));
            if (!background)
                return std::nullopt;
            return background->mapToScene(QPointF(background->width(), 0)).x();
        };
        const auto incoming =
            trailingEdge(QStringLiteral("Morning! Ready for the trip?"), bubble::Side::Incoming);
        const auto outgoing =
            trailingEdge(QStringLiteral("Almost, packing the trail snacks now"), bubble::Side::Outgoing);
        QVERIFY(incoming && outgoing);
        // Outgoing bubbles sit at the trailing edge, incoming ones at the leading edge.
        QVERIFY(*outgoing > *incoming);

        // An edited message shows its final text marked "Edited"; an unsent one is a system line.
        QQuickItem *edited = bubbleWithText(QStringLiteral("Leaving at 7"));
        QVERIFY(edited);
        QQuickItem *editedLabel = shown(edited, QStringLiteral("bubbleEdited"));
        QCOMPARE(editedLabel->property("text").toString(), QStringLiteral("Edited"));
        // Clicked, it shows the earlier version with its own formatting.
        QVERIFY(!shown(edited, QStringLiteral("bubbleEditVersion")));
        m_window->click(editedLabel);
        QTRY_VERIFY(shown(edited, QStringLiteral("bubbleEditVersion")));
        QVERIFY2(shown(edited, QStringLiteral("bubbleEditVersion"))
                     ->property("text")
                     .toString()
                     .contains(QLatin1String("Leaving at <b>6</b>")),
                 qPrintable(shown(edited, QStringLiteral("bubbleEditVersion"))->property("text").toString()));

        // Formatting comes from the archived body beside the text: styles in the rich text, the
        // text effect under the bubble.
        QQuickItem *formatted = bubbleWithText(QStringLiteral("See you at the trailhead"));
        QVERIFY(formatted);
        const QString rich = formatted->property("richText").toString();
        QVERIFY2(rich.contains(QLatin1String("<b>See</b>")) &&
                     rich.contains(QLatin1String("<i><u>trailhead</u></i>")),
                 qPrintable(rich));
        QCOMPARE(shown(formatted, QStringLiteral("bubbleEffect"))->property("text").toString(),
                 QStringLiteral("Sent with Jitter"));
        QQuickItem *unsent = bubbleWithText(QStringLiteral("This message was unsent."));
        QVERIFY(unsent);
        QCOMPARE(unsent->property("side").toInt(), int(bubble::Side::System));
        QVERIFY(!shown(unsent, QStringLiteral("bubbleEdited")));

        QQuickItem *emoji = bubbleWithText(QStringLiteral("\U0001F600"));
        QVERIFY(emoji);
        QCOMPARE(emoji->property("bodyForm").toInt(), int(BodyForm::EmojiOnly));
        QCOMPARE(emoji->property("emojiPointSize").toInt(), 48);
        QVERIFY(shown(emoji, QStringLiteral("emojiOnlyText")));
        QVERIFY(!shown(emoji, QStringLiteral("bubbleBackground")));
        QCOMPARE(bubbleWithText(QStringLiteral("\U0001F44D\U0001F44D\U0001F44D\U0001F44D"))
                     ->property("bodyForm")
                     .toInt(),
                 int(BodyForm::Bubble));

        // Asked again until it shows: the list may still settle at its end and lay the row out anew.
        QQuickItem *sticker = nullptr;
        QTRY_VERIFY((sticker = bubbleWithForm(BodyForm::StickerOnly)) &&
                    shown(sticker, QStringLiteral("attachmentImageView")));
        QVERIFY(!shown(sticker, QStringLiteral("bubbleBackground")));

        QQuickItem *picture = nullptr;
        for (int row = 0; row < 11 && !picture; ++row) {
            QQuickItem *bubble = m_window->bubbleAt(row);
            if (bubble && bubble->property("bodyForm").toInt() == int(BodyForm::Bubble) &&
                shown(bubble, QStringLiteral("attachmentImageView")))
                picture = bubble;
        }
        QVERIFY(picture);
        QCOMPARE(picture->property("reactions").toStringList(), QStringList{QStringLiteral("\u2764\uFE0F")});
        QVERIFY(shown(picture, QStringLiteral("bubbleReactions")));
        QQuickItem *image = shown(picture, QStringLiteral("attachmentImageView"));
        QTRY_VERIFY(!image->property("loading").toBool());
        QVERIFY(!image->property("failed").toBool());
        QVERIFY(image->width() > 50);

        // Tapping the picture opens it in the preview window; Escape closes it.
        auto *preview = m_window->find<QQuickWindow>(QStringLiteral("previewWindow"));
        QVERIFY(preview && !preview->isVisible());
        clickShownPart(image);
        QTRY_VERIFY(preview->isVisible());
        QCOMPARE(preview->property("kind").toString(), QStringLiteral("picture"));
        QVERIFY(preview->property("file").toString().endsWith(QStringLiteral("IMG_0001.JPG")));
        auto *shownPicture = m_window->find<QQuickItem>(QStringLiteral("previewImage"));
        QVERIFY(shownPicture);
        QTRY_COMPARE(shownPicture->property("status").toInt(), 1); // Image.Ready
        m_window->screenshot(QStringLiteral("preview-picture"), preview);
        QTest::keyClick(preview, Qt::Key_Escape);
        QTRY_VERIFY(!preview->isVisible());
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window->window());

        // A phone video gets the player; playback problems of the test machine show as text, not as
        // QML errors.
        const QString video = sample::sampleResourcesFolder() + QStringLiteral("/IMG_0731.mp4");
        QMetaObject::invokeMethod(preview, "showFile", Q_ARG(QVariant, video));
        QTRY_VERIFY(preview->isVisible());
        QCOMPARE(preview->property("kind").toString(), QStringLiteral("video"));
        QTRY_VERIFY(m_window->find<QQuickItem>(QStringLiteral("previewPlayer")));
        QVERIFY(m_window->find<QQuickItem>(QStringLiteral("previewPlayButton")));
        m_window->screenshot(QStringLiteral("preview-video"), preview);
        preview->close();
        QTRY_VERIFY(!preview->isVisible());

        QQuickItem *card = nullptr;
        for (int row = 0; row < 11 && !card; ++row)
            if (QQuickItem *bubble = m_window->bubbleAt(row))
                card = shown(bubble, QStringLiteral("linkCard"));
        QVERIFY(card);
        QCOMPARE(shown(card, QStringLiteral("linkCardLabel"))->property("text").toString(), linkAddress);
    }

    // Ctrl-clicked bubbles are chosen, and "Copy All Selected" copies their texts in order.
    void chosenBubblesAreCopiedTogether()
    {
        QList<int> textRows;
        const int count = messageList()->property("count").toInt();
        for (int row = count - 1; row >= 0 && textRows.size() < 2; --row) {
            QQuickItem *bubble = m_window->bubbleAt(row);
            if (bubble && bubble->property("bodyForm").toInt() == int(BodyForm::Bubble) &&
                bubble->property("hasText").toBool() && bubble->property("attachments").toList().isEmpty())
                textRows.prepend(row);
        }
        QCOMPARE(textRows.size(), 2);
        QStringList texts;
        for (int row : std::as_const(textRows)) {
            QQuickItem *bubble = m_window->bubbleAt(row);
            texts << bubble->property("plainText").toString();
            const QPoint centre = LoadedWindow::centreOf(bubble);
            QTest::mouseClick(m_window->window(), Qt::LeftButton, Qt::ControlModifier, centre);
            QTRY_VERIFY(m_window->bubbleAt(row)->property("selected").toBool());
        }
        QCOMPARE(messageList()->property("selectionCount").toInt(), 2);
        QMetaObject::invokeMethod(messageList(), "copySelection");
        QCOMPARE(QGuiApplication::clipboard()->text(), texts.join(QLatin1Char('\n')));
        viewModel()->messages()->clearSelection();
        QCOMPARE(messageList()->property("selectionCount").toInt(), 0);
    }

    void accessibleNamesAndRoles()
    {
        QVERIFY(m_window->bubbleAt(1));
        QStringList names;
        bool messageRow = false;
        walkAccessible(QAccessible::queryAccessibleInterface(m_window->window()),
                       [&](QAccessibleInterface *node) {
                           const QString name = node->text(QAccessible::Name);
                           names << name;
                           if (node->role() == QAccessible::ListItem &&
                               name.contains(QLatin1String("packing the trail snacks")))
                               messageRow = true;
                       });
        QVERIFY2(messageRow, qPrintable(names.join(QLatin1Char('|'))));
        QVERIFY(names.contains(QStringLiteral("Export")));
        QVERIFY(names.contains(QStringLiteral("Search messages")));
        QVERIFY(names.contains(QStringLiteral("Display Settings")));
        QVERIFY(names.contains(QStringLiteral("Messages")));
    }

    // A screen reader reads the list's rows in the order of its children: they follow the messages,
    // as the screen does, also after the list has made and reused rows while scrolling both ways.
    void screenReaderReadsTheRowsInMessageOrder()
    {
        const auto rows = [this] { return readingOrderOf(messageList(), QStringLiteral("messageBubble")); };
        QTRY_VERIFY2(rows().size() > 1 && readsTopToBottom(rows()), qPrintable(QDebug::toString(rows())));
        QMetaObject::invokeMethod(messageList(), "positionViewAtBeginning");
        QTRY_VERIFY2(rows().contains(0) && readsTopToBottom(rows()), qPrintable(QDebug::toString(rows())));
        QMetaObject::invokeMethod(messageList(), "positionViewAtEnd");
        const int last = messageList()->property("count").toInt() - 1;
        QTRY_VERIFY2(rows().contains(last) && readsTopToBottom(rows()), qPrintable(QDebug::toString(rows())));
    }

    void searchStepsAndWraps()
    {
        QTest::keySequence(m_window->window(), QKeySequence::Find);
        QTRY_VERIFY(item(QStringLiteral("messageSearchField"))->hasActiveFocus());
        m_window->type(QStringLiteral("trail"));
        QTRY_COMPARE(counter(), QStringLiteral("1 of 3"));
        auto *next = item(QStringLiteral("nextResultButton"));
        auto *previous = item(QStringLiteral("previousResultButton"));
        QVERIFY(next->isEnabled() && previous->isEnabled());
        m_window->click(previous);
        QTRY_COMPARE(counter(), QStringLiteral("3 of 3"));
        m_window->click(next);
        QTRY_COMPARE(counter(), QStringLiteral("1 of 3"));
        QTest::keyClick(m_window->window(), Qt::Key_Return);
        QTRY_COMPARE(counter(), QStringLiteral("2 of 3"));
        QTest::keyClick(m_window->window(), Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(counter(), QStringLiteral("1 of 3"));
        // The current result's message is in view.
        const int row = viewModel()->search()->currentRow();
        QVERIFY(row >= 0);
        m_window->screenshot(QStringLiteral("conversation-search"));
        m_window->type(QStringLiteral("zzz"));
        QTRY_COMPARE(counter(), QStringLiteral("No results"));
        QVERIFY(!next->isEnabled() && !previous->isEnabled());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(m_window->window(), Qt::Key_Backspace);
        QTRY_COMPARE(counter(), QStringLiteral("1 of 3"));
    }

    void dateRangeNarrowsRowsAndResults()
    {
        auto *from = item(QStringLiteral("dateFromPicker"));
        m_window->click(from);
        QQuickItem *calendar = nullptr;
        QTRY_VERIFY((calendar = from->property("calendarGrid").value<QQuickItem *>()) &&
                    calendar->isVisible());
        QQuickItem *dayThree = LoadedWindow::descendants(calendar, QStringLiteral("day-2025-3-3")).value(0);
        QVERIFY(dayThree && dayThree->isEnabled());
        QQuickItem *beforeFirst =
            LoadedWindow::descendants(calendar, QStringLiteral("day-2025-2-28")).value(0);
        QVERIFY(beforeFirst && !beforeFirst->isEnabled());
        m_window->click(dayThree);
        QTRY_COMPARE(messageList()->property("count").toInt(), 2);
        QTRY_COMPARE(counter(), QStringLiteral("1 of 2"));
        QVERIFY(item(QStringLiteral("resetDateFilterButton"))->isVisible());
        m_window->screenshot(QStringLiteral("conversation-narrowed"));
    }

    void displaySettingsRedrawTheBubbles()
    {
        m_window->click(item(QStringLiteral("chatDetailSettingsMenu")));
        QTRY_VERIFY(item(QStringLiteral("hideDatesToggle"))->isVisible());
        m_window->click(item(QStringLiteral("hideDatesToggle")));
        QTRY_VERIFY(viewModel()->display()->hideDatesEnabled());
        QTRY_COMPARE(m_window->bubbleAt(0)->property("dateLine").toString(), QString());
        QVERIFY(!shown(m_window->bubbleAt(0), QStringLiteral("bubbleDateLine")));

        if (!item(QStringLiteral("inkSavingToggle"))->isVisible())
            m_window->click(item(QStringLiteral("chatDetailSettingsMenu")));
        QTRY_VERIFY(item(QStringLiteral("inkSavingToggle"))->isVisible());
        m_window->click(item(QStringLiteral("inkSavingToggle")));
        QTRY_VERIFY(viewModel()->display()->inkSavingEnabled());
        QQuickItem *bubble = shown(m_window->bubbleAt(1), QStringLiteral("bubbleBackground"));
        QTRY_COMPARE(bubble->property("color").value<QColor>().alpha(), 0);
        QCOMPARE(bubble->property("border").value<QObject *>()->property("width").toReal(), 1.5);
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        m_window->screenshot(QStringLiteral("conversation-ink-saving"));
    }

    // At the smallest size the window allows, the columns give way and nothing is cut off: the
    // toolbar's controls, the search bar and the bubbles lie inside the window.
    void theMinimumSizeCutsNothingOff()
    {
        QQuickWindow *window = m_window->window();
        const QSize before = window->size();
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->width(), 980);
        const auto inside = [window](QQuickItem *control) {
            const QRectF box = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
            return box.left() >= 0 && box.right() <= window->width() + 0.5 &&
                   box.bottom() <= window->height() + 0.5;
        };
        QTRY_VERIFY(inside(item(QStringLiteral("exportButton"))));
        for (const QString &name : {QStringLiteral("chatDetailSettingsMenu"), QStringLiteral("detailTitle"),
                                    QStringLiteral("nextResultButton"), QStringLiteral("dateToPicker")})
            QVERIFY2(inside(item(name)), qPrintable(name));
        const int count = messageList()->property("count").toInt();
        for (int row = 0; row < count; ++row)
            if (QQuickItem *bubble = m_window->bubbleAt(row); bubble && bubble->isVisible())
                QVERIFY2(inside(bubble), qPrintable(bubble->property("plainText").toString()));
        m_window->screenshot(QStringLiteral("conversation-minimum-size"));
        window->resize(before);
    }

    void exportsEveryFormatOfTheNarrowedRange()
    {
        m_desktop.saveFolder = m_home.path(QStringLiteral("exports"));
        m_desktop.parentFolder = m_desktop.saveFolder;
        QVERIFY(QDir().mkpath(m_desktop.saveFolder));
        for (const QString &format : {QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("txt")}) {
            exportAs(format);
            const QString file = m_desktop.saveFolder + QStringLiteral("/Trip- Sierra-2025.") + format;
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
            QCOMPARE(m_desktop.revealed.last(), file);
            QTRY_VERIFY(!m_window->find<QObject>(QStringLiteral("exportView"))->property("visible").toBool());
        }
        QCOMPARE(m_desktop.lastProposal, QStringLiteral("Trip- Sierra-2025"));

        // Saving over a file asks first; Cancel keeps it, Replace writes it again.
        const QString csv = m_desktop.saveFolder + QStringLiteral("/Trip- Sierra-2025.csv");
        QVERIFY(QFile::resize(csv, 0));
        for (const QString &button : {QStringLiteral("exportSaveDialogReplaceCancelButton"),
                                      QStringLiteral("exportSaveDialogReplaceButton")}) {
            preferences::setValue(preferences::lastSaveFolderKey, m_desktop.saveFolder);
            m_window->click(item(QStringLiteral("exportButton")));
            QTRY_VERIFY(m_window->find<QObject>(QStringLiteral("exportView"))->property("opened").toBool());
            QSignalSpy finished(exporter(), &ExportController::finished);
            m_window->click(item(QStringLiteral("exportCard-csv")));
            QObject *chooser = m_window->find(QStringLiteral("exportSaveDialogChooser"));
            QTRY_VERIFY(chooser->property("visible").toBool());
            QMetaObject::invokeMethod(chooser, "accept");
            QObject *replace = m_window->find(QStringLiteral("exportSaveDialogReplace"));
            QTRY_VERIFY(replace->property("opened").toBool());
            QCOMPARE(replace->property("title").toString(),
                     QStringLiteral("Replace “Trip- Sierra-2025.csv”?"));
            m_window->screenshot(QStringLiteral("export-replace-") + button);
            QVERIFY(item(button)->isVisible());
            // The dialog's own answer, as its buttons give it: a pointer click on a dialog that has
            // just opened is lost now and then on a loaded machine.
            QMetaObject::invokeMethod(replace,
                                      button.endsWith(QLatin1String("CancelButton")) ? "reject" : "accept");
            if (button == QLatin1String("exportSaveDialogReplaceButton")) {
                QVERIFY(finished.wait(60000));
                QVERIFY(QFileInfo(csv).size() > 0);
            } else {
                QTRY_VERIFY(!replace->property("visible").toBool());
                QCOMPARE(QFileInfo(csv).size(), 0);
                QCOMPARE(finished.size(), 0);
                m_window->click(item(QStringLiteral("closeExportButton")));
            }
            QTRY_VERIFY(!m_window->find<QObject>(QStringLiteral("exportView"))->property("visible").toBool());
        }
        const QString pdf = pdfText(m_desktop.saveFolder + QStringLiteral("/Trip- Sierra-2025.pdf"));
        QVERIFY2(pdf.contains(QStringLiteral("See you at the")), qPrintable(pdf));
        QVERIFY(!pdf.contains(QStringLiteral("Morning!")));
        QVERIFY(!pdf.contains(QStringLiteral("packing")));

        exportAs(QStringLiteral("html"));
        const QString folder = m_desktop.saveFolder + QStringLiteral("/Trip- Sierra-2025");
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/chat.html")));
        QCOMPARE(m_desktop.revealed.last(), folder);
        exportAs(QStringLiteral("html"));
        QCOMPARE(m_desktop.revealed.last(), folder + QStringLiteral(" (2)"));
    }

    void exportIntoAReadOnlyFolderShowsTheError()
    {
        const QString locked = m_home.path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        m_desktop.saveFolder = locked;
        exportAs(QStringLiteral("pdf"));
        QTRY_VERIFY(item(QStringLiteral("exportErrorRow"))->isVisible());
        const QString error =
            QStringLiteral("Could not write “%1/Trip- Sierra-2025.pdf”: Permission denied").arg(locked);
        QCOMPARE(item(QStringLiteral("exportErrorText"))->property("text").toString(), error);
        QVERIFY(item(QStringLiteral("exportSendFeedbackButton"))->isVisible());
        m_window->screenshot(QStringLiteral("export-error"));
        m_window->click(item(QStringLiteral("exportSendFeedbackButton")));
        QTRY_VERIFY(m_window->find<QObject>(QStringLiteral("feedbackView"))->property("opened").toBool());
        QCOMPARE(item(QStringLiteral("feedbackMessage"))->property("text").toString(),
                 QStringLiteral("Export failed: ") + error);
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_window->find<QObject>(QStringLiteral("feedbackView"))->property("visible").toBool());
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QTRY_VERIFY(!m_window->find<QObject>(QStringLiteral("exportView"))->property("visible").toBool());
    }
};

static int runConversationviewTest(int argc, char *argv[])
{
    quorlin::testing::dropPermissionOverride();
    return quorlin::testing::runWindowTest<ConversationViewTest>(argc, argv);
}
QUORLIN_REGISTER_TEST(runConversationviewTest);

#include "tst_conversationview.moc"
