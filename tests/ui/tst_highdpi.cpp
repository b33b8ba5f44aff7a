#include "windowharness.h"

#include "support/mediaurl.h"
#include "ui/attachmentimageprovider.h"
#include "ui/contactphotoprovider.h"
#include "ui/picturecaches.h"

#include <QFileInfo>
#include <QMutex>
#include <QScreen>
#include <QtQuickTest/quicktest.h>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

// What the window's image providers were asked for, by provider.
struct Requests {
    QMutex lock;
    QList<QSize> pictures;
    QStringList unsizedFiles; // the files of the pictures asked for without a size
    QList<QSize> photos;
};

// The program's own providers, noting each requested size before serving it.
class NotedAttachmentProvider : public ui::AttachmentImageProvider {
public:
    NotedAttachmentProvider(ui::PictureCaches &caches, Requests &requests)
        : AttachmentImageProvider(caches), m_requests(requests)
    {
    }
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override
    {
        {
            QMutexLocker locked(&m_requests.lock);
            m_requests.pictures.append(requestedSize);
            if (!requestedSize.isValid())
                if (const std::optional<MediaRequest> request = MediaRequest::fromId(id))
                    m_requests.unsizedFiles.append(QFileInfo(request->location).fileName());
        }
        return AttachmentImageProvider::requestImageResponse(id, requestedSize);
    }

private:
    Requests &m_requests;
};

class NotedPhotoProvider : public ui::ContactPhotoProvider {
public:
    explicit NotedPhotoProvider(Requests &requests) : m_requests(requests) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        {
            QMutexLocker locked(&m_requests.lock);
            m_requests.photos.append(requestedSize);
        }
        return ContactPhotoProvider::requestImage(id, size, requestedSize);
    }

private:
    Requests &m_requests;
};

bool isOfType(const QObject *object, const char *qmlType)
{
    return QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1String(qmlType));
}

void collect(QQuickItem *item, const char *qmlType, QList<QQuickItem *> &found)
{
    if (isOfType(item, qmlType) && item->isVisible())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, qmlType, found);
}

} // namespace

// At a device pixel ratio of 2 the pictures and photos are decoded at twice their logical size, so
// they stay sharp; the symbols come from scalable icons.
class HighDpiTest : public QObject {
    Q_OBJECT

public:
    explicit HighDpiTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;

private slots:
    void providersAreAskedForDevicePixels()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
        const QString snapshot = sample::writeSampleSnapshot(backupsFolder());
        ui::PictureCaches caches;
        Requests requests;
        LoadedWindow window;
        QVERIFY(window.window());
        // Before the event loop runs, so no picture has been asked for yet.
        QQmlEngine &engine = window.engine();
        engine.removeImageProvider(QString::fromLatin1(attachmentProviderName));
        engine.removeImageProvider(QString::fromLatin1(ui::contactPhotoProviderName));
        engine.addImageProvider(QString::fromLatin1(attachmentProviderName),
                                new NotedAttachmentProvider(caches, requests));
        engine.addImageProvider(QString::fromLatin1(ui::contactPhotoProviderName),
                                new NotedPhotoProvider(requests));
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        QCOMPARE(window.window()->effectiveDevicePixelRatio(), 2.0);

        window.state().selectBackup(snapshot);
        QTRY_VERIFY(window.state().chatList()->rowCount() > 0);
        // The contact photos of the conversation list, each at its avatar's size in device pixels.
        QList<QQuickItem *> avatars;
        QTRY_VERIFY([&] {
            avatars.clear();
            collect(window.window()->contentItem(), "Avatar", avatars);
            QMutexLocker locked(&requests.lock);
            return !avatars.isEmpty() && !requests.photos.isEmpty();
        }());
        const QSize avatarPixels(qCeil(avatars.first()->width() * 2), qCeil(avatars.first()->height() * 2));
        QCOMPARE(avatarPixels, QSize(64, 64));
        {
            QMutexLocker locked(&requests.lock);
            for (const QSize &asked : std::as_const(requests.photos))
                QCOMPARE(asked, avatarPixels);
        }

        // The pictures of a conversation, each at its view's largest side in device pixels.
        QQuickItem *row = nullptr;
        for (QObject *candidate : window.findAll(QStringLiteral("chatListRow"))) {
            if (candidate->property("title").toString() == QStringLiteral("Maya Chen"))
                row = qobject_cast<QQuickItem *>(candidate);
        }
        QVERIFY(row);
        window.click(row);
        auto *messages = window.find<QQuickItem>(QStringLiteral("chatMessagesView"));
        QVERIFY(messages);
        QTRY_VERIFY(messages->property("count").toInt() > 10);
        // The pictures sit at the start of the conversation.
        for (int row = 0; row < 12 && window.findAll(QStringLiteral("attachmentImageView")).isEmpty();
             ++row) {
            QMetaObject::invokeMethod(messages, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
            QQuickTest::qWaitForPolish(window.window());
        }
        QVERIFY(!window.findAll(QStringLiteral("attachmentImageView")).isEmpty());
        QTRY_VERIFY([&] {
            QMutexLocker locked(&requests.lock);
            return !requests.pictures.isEmpty();
        }());
        QSet<int> sides;
        for (QObject *view : window.findAll(QStringLiteral("attachmentImageView")))
            sides.insert(qRound(view->property("maxSide").toReal() * 2));
        sides.insert(2 * 20); // a sticker tapback's picture, drawn at 20 × 20 in the reactions capsule
        {
            QMutexLocker locked(&requests.lock);
            // A picture within a bubble's text (the sample's Genmoji) is asked for without a size,
            // as Qt's rich text asks: the bounded thumbnail comes back and the text draws it at its
            // line height. No other picture is.
            for (const QString &file : std::as_const(requests.unsizedFiles))
                QCOMPARE(file, QStringLiteral("genmoji.png"));
            for (const QSize &asked : std::as_const(requests.pictures)) {
                if (!asked.isValid())
                    continue;
                QVERIFY2(asked.width() == asked.height() && sides.contains(asked.width()),
                         qPrintable(QStringLiteral("%1x%2").arg(asked.width()).arg(asked.height())));
            }
        }
        QTRY_VERIFY(!window.findAll(QStringLiteral("attachmentImageView"))
                         .constFirst()
                         ->property("loading")
                         .toBool());
        window.screenshot(QStringLiteral("scale2-conversation"));

        // The symbols are drawn from the theme's design for their own size, not its larger ones.
        QList<QQuickItem *> symbols;
        collect(window.window()->contentItem(), "SymbolIcon", symbols);
        QVERIFY(!symbols.isEmpty());
        for (QQuickItem *symbol : std::as_const(symbols)) {
            if (symbol->property("size").toInt() > 16)
                continue;
            const QString file = symbol->property("source").toUrl().toLocalFile();
            QVERIFY2(file.contains(QStringLiteral("/16/")),
                     qPrintable(symbol->property("symbol").toString() + QStringLiteral(": ") + file));
        }
        window.click(window.find<QQuickItem>(QStringLiteral("chatListRow")));
        QTest::qWait(100);
        window.screenshot(QStringLiteral("scale2-main-window"));

        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

// The scale is the platform's, read once when the application starts: it is set before.
static int quorlinRunHighDpiTest(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    return runWindowTest<HighDpiTest>(argc, argv);
}
QUORLIN_REGISTER_TEST(quorlinRunHighDpiTest);

#include "tst_highdpi.moc"
