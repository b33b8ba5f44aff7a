#include "windowharness.h"

#include "app/appstate.h"
#include "sample/addressbookbuilder.h"
#include "sample/samplemedia.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QHttpServerResponse>
#include <QtQuickTest/quicktest.h>
#include <QTimeZone>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

// Names and texts from a backup are a sender's choice. A label that took them for markup would
// fetch the pictures they name as soon as it is shown, telling the sender the user's address and
// when Quorlin was opened. Each place below holds such a picture on a local server, which must
// never be asked for anything while the window shows all of them.
class HostileLabelsTest : public QObject {
    Q_OBJECT

public:
    explicit HostileLabelsTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    QHttpServer m_server;
    int m_requests = 0;
    quint16 m_port = 0;
    std::unique_ptr<LoadedWindow> m_window;
    qint64 m_chatId = 0;

    [[nodiscard]] QString picture(const QString &place) const
    {
        return QStringLiteral("<img src=\"http://127.0.0.1:%1/%2.png\" width=40 height=40>").arg(m_port).arg(place);
    }

    [[nodiscard]] QString fileNamePicture() const
    {
        return picture(QStringLiteral("file")).replace(QLatin1Char('/'), QStringLiteral("&#47;"));
    }

    void writeSnapshot()
    {
        const QString udid = QStringLiteral("00008030-00AA11BB22CC33DD");
        sample::SnapshotBuilder snapshot(backupsFolder() + QLatin1Char('/') + udid + QStringLiteral("/2025-04-01_09-00-00"));
        sample::DeviceValues device;
        device.udid = udid;
        device.deviceName = QStringLiteral("Phone ") + picture(QStringLiteral("device"));
        device.lastBackupDate = QDateTime(QDate(2025, 4, 1), QTime(9, 0), QTimeZone::utc());
        snapshot.setDevice(device);

        sample::SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 stranger = sms.addHandle(QStringLiteral("+15550002222"));
        const qint64 friendly = sms.addHandle(QStringLiteral("+15550003333"));
        m_chatId = sms.addChat({QStringLiteral("iMessage;+;chat1"), QStringLiteral("chat1"),
                                QStringLiteral("Group ") + picture(QStringLiteral("group")), std::nullopt,
                                QStringLiteral("iMessage"), {stranger, friendly}});
        int count = 0;
        const auto post = [&](qint64 handle, std::optional<QString> text) {
            sample::MessageRow row;
            row.guid = QStringLiteral("m%1").arg(++count);
            row.text = std::move(text);
            row.date = sample::SmsDatabaseBuilder::appleNanoseconds(
                QDateTime(QDate(2025, 3, 30), QTime(9, count), QTimeZone::utc()));
            row.isFromMe = 0;
            row.handleId = handle;
            row.chatIds = {m_chatId};
            return row;
        };
        sms.addMessage(post(stranger, QStringLiteral("Quoted ") + picture(QStringLiteral("quoted"))));
        sample::MessageRow reply = post(friendly, QStringLiteral("A reply"));
        reply.threadOriginatorGuid = QStringLiteral("m1");
        sms.addMessage(reply);
        sample::MessageRow file = post(stranger, std::nullopt);
        file.cacheHasAttachments = 1;
        const qint64 fileRow = sms.addMessage(file);
        const QString path = QStringLiteral("Library/SMS/Attachments/01/01/notes.bin");
        snapshot.addFile(QStringLiteral("MediaDomain"), path, QByteArray("not a picture"));
        sample::AttachmentRow attachment;
        attachment.guid = QStringLiteral("a1");
        attachment.filename = QStringLiteral("~/") + path;
        attachment.mimeType = QStringLiteral("application/octet-stream");
        // A file name keeps only what follows its last slash, so this one spells its slashes as
        // character references, which a rich-text label would read as slashes.
        attachment.transferName = QStringLiteral("File ") + fileNamePicture() + QStringLiteral(".bin");
        attachment.totalBytes = 13;
        sms.addAttachment(fileRow, attachment);

        sample::AddressBookBuilder people;
        people.addPerson({picture(QStringLiteral("contact")), QStringLiteral("Stranger"), {}, {},
                          {QStringLiteral("+1 555 000 2222")}, {}, {}});
        people.addTo(snapshot);
        snapshot.write();
    }

    // Every visible item of the window whose text holds `needle`.
    QList<QQuickItem *> visibleItemsShowing(const QString &needle) const
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> items{m_window->window()->contentItem()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeLast();
            items.append(item->childItems());
            if (item->isVisible() && item->property("text").toString().contains(needle))
                found.append(item);
        }
        return found;
    }

    // Every text element on screen that shows a planted picture and renders it as markup.
    QStringList labelsTakingMarkup() const
    {
        QStringList found;
        for (QQuickItem *item : visibleItemsShowing(QStringLiteral("<img"))) {
            const QString text = item->property("text").toString();
            // 0 is Text.PlainText (and TextEdit.PlainText).
            const QVariant format = item->property("textFormat");
            if (format.isValid() && format.toInt() != 0)
                found.append(QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(": ") + text);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/<arg>"), [this](const QString &) {
            ++m_requests;
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        });
        m_port = quint16(m_server.listen(QHostAddress::LocalHost));
        QVERIFY(m_port != 0);
        writeSnapshot();
        m_window = std::make_unique<LoadedWindow>();
        QVERIFY(m_window->window());
    }

    void cleanupTestCase() { m_window.reset(); }

    void theServerCountsWhatItIsAskedFor()
    {
        // The count works: a request of the test's own reaches it.
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/probe.png").arg(m_port))));
        QTRY_VERIFY(reply->isFinished());
        reply->deleteLater();
        QCOMPARE(m_requests, 1);
        m_requests = 0;
    }

    void nothingIsFetchedWhileEveryPlaceShowsIt()
    {
        AppState &state = m_window->state();
        QTRY_VERIFY(state.selectedBackup().has_value());
        QTRY_VERIFY(!state.chatSummaries().isEmpty());
        state.selectChat(m_chatId);
        QQuickItem *messages = m_window->find<QQuickItem>(QStringLiteral("chatMessagesView"));
        QVERIFY(messages);
        QTRY_COMPARE(messages->property("count").toInt(), 3);
        for (int row = 0; row < 3; ++row) {
            QMetaObject::invokeMethod(messages, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
            QQuickTest::qWaitForPolish(m_window->window());
        }
        // Group title, device name, sender's name, quote and file name are all on screen as typed.
        for (const QString &place : {picture(QStringLiteral("group")), picture(QStringLiteral("device")),
                                     picture(QStringLiteral("contact")), picture(QStringLiteral("quoted")),
                                     fileNamePicture()})
            QVERIFY2(!visibleItemsShowing(place).isEmpty(), qPrintable(place));
        const QStringList rich = labelsTakingMarkup();
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QLatin1Char('\n'))));
        // A fetch would be under way by now; give it a few turns of the event loop to arrive.
        QTest::qWait(200);
        QCOMPARE(m_requests, 0);
    }

    // The second wall: even a picture the views did render would not be fetched.
    void theEngineHasNoNetwork()
    {
        QQmlApplicationEngine &engine = m_window->engine();
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nImage { source: \"http://127.0.0.1:%1/engine.png\" }")
                              .arg(m_port)
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        // Image.Error is 3: the request failed without reaching the server.
        QTRY_COMPARE(image->property("status").toInt(), 3);
        QCOMPARE(m_requests, 0);
    }
};

QUORLIN_WINDOW_TEST_MAIN(HostileLabelsTest)
#include "tst_hostilelabels.moc"
