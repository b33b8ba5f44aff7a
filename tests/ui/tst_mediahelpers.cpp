#include "app/contactphotos.h"
#include "common/hostilepictures.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "export/thumbnail.h"
#include "sample/samplemedia.h"
#include "sample/samplesnapshot.h"
#include "ui/attachmentimageloader.h"
#include "ui/attachmentimageprovider.h"
#include "ui/contactphotoprovider.h"
#include "ui/mediasupport.h"
#include "support/mediaurl.h"
#include "ui/picturecaches.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

using namespace quorlin;
using namespace quorlin::ui;

namespace {

QByteArray jpeg(const QSize &size, const QColor &left = Qt::red, const QColor &right = Qt::blue)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, right.rgb());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

} // namespace

// The media display helpers: decoding at thumbnail size with the orientation applied, the three
// caches, the image addresses, and the provider that decodes off the main thread.
class MediaHelpersTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PictureCaches> m_caches;
    std::unique_ptr<Media> m_media;

    QString write(const QString &name, const QByteArray &bytes)
    {
        return testing::writeScratchFile(m_dir, name, bytes);
    }

private slots:
    void init()
    {
        // Every case starts with nothing decoded.
        m_caches = std::make_unique<PictureCaches>();
        m_media = std::make_unique<Media>(*m_caches);
    }

    void bigPhotoIsDecodedAtThumbnailSize()
    {
        const QString path = write(QStringLiteral("big.jpg"), jpeg(QSize(4000, 3000)));
        const auto decoded = media::decodePicture(path);
        QVERIFY(decoded);
        QCOMPARE(decoded->image.size(), QSize(720, 540));
        QCOMPARE(decoded->layoutSize, QSize(4000, 3000));
        QCOMPARE(Media::fitInBox(QSizeF(decoded->layoutSize), 240), QSizeF(240, 180));
    }

    void layoutSizeFollowsTheOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("layout");
        QTest::addColumn<bool>("redOnTop");
        // Stored 480 x 360, left half red: turning it a quarter puts the red half on top or below.
        QTest::newRow("1 as stored") << 1 << QSize(480, 360) << false;
        QTest::newRow("3 half turn") << 3 << QSize(480, 360) << false;
        QTest::newRow("6 quarter clockwise") << 6 << QSize(360, 480) << true;
        QTest::newRow("8 quarter anticlockwise") << 8 << QSize(360, 480) << false;
        QTest::newRow("5 transposed") << 5 << QSize(360, 480) << true;
    }

    void layoutSizeFollowsTheOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, layout);
        QFETCH(bool, redOnTop);
        const QString path = write(QStringLiteral("o%1.jpg").arg(orientation),
                                   sample::withExifOrientation(jpeg(QSize(480, 360)), quint16(orientation)));
        const auto decoded = media::decodePicture(path);
        QVERIFY(decoded);
        QCOMPARE(decoded->layoutSize, layout);
        QCOMPARE(decoded->image.size(), layout); // small enough to keep its size, upright
        if (layout.height() > layout.width()) {
            const QColor top = decoded->image.pixelColor(layout.width() / 2, 10);
            QCOMPARE(top.red() > top.blue(), redOnTop);
        }
    }

    void heicAndStickerDecode()
    {
        const QString heic = sample::sampleResourcesFolder() + QStringLiteral("/IMG_0560.heic");
        QVERIFY(QFile::exists(heic));
        const auto photo = media::decodePicture(heic);
        QVERIFY(photo);
        QVERIFY(!photo->image.isNull());
        QCOMPARE(photo->image.size(), photo->layoutSize);

        const auto sticker = media::decodePicture(write(QStringLiteral("sticker.png"), sample::stickerPNG()));
        QVERIFY(sticker);
        QVERIFY(sticker->image.hasAlphaChannel());
    }

    void undecodableFilesGiveNothingAndAreNotCached_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("not a picture at all");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated jpeg") << jpeg(QSize(64, 64)).left(20);
    }

    void undecodableFilesGiveNothingAndAreNotCached()
    {
        QFETCH(QByteArray, bytes);
        const QString path = write(QStringLiteral("bad-%1").arg(QTest::currentDataTag()), bytes);
        QVERIFY(!media::pictureThumbnail(path, *m_caches));
        QVERIFY(!m_media->isDecoded(path));
        QVERIFY(m_media->knownLayoutSize(path).isEmpty());
        QVERIFY(!media::pictureThumbnail(m_dir.filePath(QStringLiteral("missing.jpg")), *m_caches));
    }

    void aPictureSeenBeforeComesFromTheCaches()
    {
        const QString path =
            write(QStringLiteral("seen.jpg"), sample::withExifOrientation(jpeg(QSize(800, 600)), 6));
        QVERIFY(!m_media->isDecoded(path));
        const auto first = media::pictureThumbnail(path, *m_caches);
        QVERIFY(first);
        QVERIFY(m_media->isDecoded(path));
        QCOMPARE(m_media->knownLayoutSize(path), QSizeF(600, 800));
        // The file is gone, yet the picture and its size are still there for a view that returns.
        QVERIFY(QFile::remove(path));
        const auto again = media::pictureThumbnail(path, *m_caches);
        QVERIFY(again);
        QCOMPARE(again->image, first->image);
        QCOMPARE(again->layoutSize, QSize(600, 800));
        QCOMPARE(m_media->knownLayoutSize(QUrl::fromLocalFile(path).toString()), QSizeF(600, 800));
    }

    // An address-book photo is served as a circle at the size asked, whatever its shape; bytes
    // that are not a picture, or an unknown key, give nothing.
    void contactPhotosAreRound()
    {
        const QString key = ContactPhotos::add(sample::contactPortraitJPEG());
        QCOMPARE(ContactPhotos::add(sample::contactPortraitJPEG()), key); // the same bytes, the same key
        ui::ContactPhotoProvider provider;
        QSize size;
        const QImage photo = provider.requestImage(key, &size, QSize(64, 64));
        QCOMPARE(size, QSize(64, 64));
        QCOMPARE(qAlpha(photo.pixel(0, 0)), 0);     // outside the circle
        QCOMPARE(qAlpha(photo.pixel(32, 32)), 255); // inside it
        QCOMPARE(qAlpha(photo.pixel(63, 63)), 0);
        // A huge request is held to a sane size.
        QCOMPARE(provider.requestImage(key, &size, QSize(100000, 100000)).width(), 512);

        QVERIFY(provider.requestImage(QStringLiteral("no-such-key"), &size, QSize(64, 64)).isNull());
        QVERIFY(ui::roundContactPhoto(QByteArray("not a picture"), 64).isNull());
        QVERIFY(ContactPhotos::add({}).isEmpty());
    }

    // A file that is not a picture the window decodes gives no image, so the bubble shows its
    // "photo" tile: the helpers, the preview and the image provider alike.
    void refusedPicturesFallBackToTheTile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("drawing named like a photo") << QStringLiteral("svg");
        QTest::newRow("HEIC of 16000 x 16000") << QStringLiteral("heic");
    }
    void refusedPicturesFallBackToTheTile()
    {
        QFETCH(QString, kind);
        QString path;
        if (kind == QLatin1String("svg")) {
            const QString secret =
                write(QStringLiteral("secret.png"), testing::solidPicture(QSize(32, 32), Qt::green, "png"));
            path = write(QStringLiteral("IMG_0412.jpeg"), testing::svgShowingLocalFile(secret));
            QVERIFY(!QImage(path).isNull()); // Qt alone would draw it
        } else {
            const std::optional<QByteArray> heic = testing::oversizedHEIC();
            if (!heic)
                QSKIP("no HEVC encoder for libheif");
            path = write(QStringLiteral("IMG_9999.HEIC"), *heic);
            QVERIFY(!orientedImageSize(path)); // refused from its header, before any decoding
        }
        QVERIFY(!media::pictureThumbnail(path, *m_caches));
        QVERIFY(!m_media->isDecoded(path));
        QVERIFY(media::previewPicture(path).isNull());
        QString error;
        QVERIFY(
            renderMediaRequest({MediaRequest::Kind::picture, path, 10}, QSize(240, 240), *m_caches, &error)
                .isNull());
        QVERIFY(!error.isEmpty());
    }

    // Contact photos follow the same rules as attachment pictures.
    void contactPhotosDecodeOnlyPictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("JPEG") << jpeg(QSize(96, 96), Qt::red, Qt::red) << true;
        QTest::newRow("PNG") << testing::solidPicture(QSize(96, 96), Qt::red, "png") << true;
        QTest::newRow("WebP") << testing::solidPicture(QSize(96, 96), Qt::red, "webp") << true;
        QTest::newRow("drawing") << testing::svgShowingLocalFile(m_dir.filePath(QStringLiteral("face.png")))
                                 << false;
        QTest::newRow("X pixmap") << testing::solidPicture(QSize(96, 96), Qt::red, "xpm") << false;
    }
    void contactPhotosDecodeOnlyPictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decoded);
        if (bytes.isEmpty())
            QSKIP("Qt has no plugin for this format here (qt6-image-formats-plugins)");
        QVERIFY(testing::writeScratchFile(m_dir, QStringLiteral("face.png"),
                                          testing::solidPicture(QSize(32, 32), Qt::green, "png"))
                    .size() > 0);
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(!QImageReader(&buffer).read().isNull()); // Qt alone reads every one of them
        const QImage photo = ui::roundContactPhoto(bytes, 64);
        QCOMPARE(!photo.isNull(), decoded);
        if (decoded)
            QCOMPARE(photo.pixelColor(32, 32).red() > 200, true);
    }

    void evictingCacheKeepsTheMostRecent()
    {
        EvictingImageCache cache;
        QCOMPARE(cache.maxEntries(), 200);
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::green);
        for (int i = 0; i < 200; ++i)
            cache.store(QString::number(i), pixel);
        QVERIFY(cache.image(QStringLiteral("0"))); // touched: now the most recent
        cache.store(QStringLiteral("200"), pixel);
        QCOMPARE(cache.count(), 200);
        QVERIFY(cache.image(QStringLiteral("0")));
        QVERIFY(!cache.image(QStringLiteral("1")));
        QVERIFY(cache.image(QStringLiteral("200")));
        cache.store(QStringLiteral("null"), QImage());
        QVERIFY(!cache.image(QStringLiteral("null")));
    }

    // Storing a picture again in a full cache replaces it and evicts nothing else.
    void replacingInAFullCacheKeepsTheOthers()
    {
        EvictingImageCache cache(3);
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        for (const char *name : {"a", "b", "c"})
            cache.store(QString::fromLatin1(name), pixel);
        cache.store(QStringLiteral("b"), pixel);
        QCOMPARE(cache.count(), 3);
        for (const char *name : {"a", "b", "c"})
            QVERIFY2(cache.image(QString::fromLatin1(name)), name);
    }

    void cachesAreSafeAcrossThreads()
    {
        EvictingImageCache cache(50);
        ImageSizeCache sizes;
        QImage pixel(2, 2, QImage::Format_RGB32);
        pixel.fill(Qt::blue);
        QList<int> keys(2000);
        std::iota(keys.begin(), keys.end(), 0);
        QtConcurrent::blockingMap(keys, [&](int key) {
            const QString name = QString::number(key % 300);
            cache.store(name, pixel);
            (void)cache.image(QString::number((key * 7) % 300));
            sizes.store(QString::number(key), QSize(key + 1, 1));
        });
        QCOMPARE(cache.count(), 50);
        // The size cache has no limit.
        QCOMPARE(sizes.count(), 2000);
        QCOMPARE(sizes.size(QStringLiteral("1999")), std::optional<QSize>(QSize(2000, 1)));
        QCOMPARE(sizes.size(QStringLiteral("nope")), std::nullopt);
    }

    void videoPosterIsGrabbedAndCached()
    {
        const QString video = sample::sampleResourcesFolder() + QStringLiteral("/IMG_0731.mp4");
        const QImage poster = media::videoPoster(video, *m_caches);
        QVERIFY(!poster.isNull());
        QVERIFY(qMax(poster.width(), poster.height()) <= media::posterMaxPixels);
        QCOMPARE(m_caches->videoPosters.count(), 1);

        const QString fake =
            write(QStringLiteral("fake.mp4"), QByteArray("#EXTM3U\n#EXTINF:1,\nother.mp4\n"));
        QVERIFY(media::videoPoster(fake, *m_caches).isNull());
        QCOMPARE(m_caches->videoPosters.count(), 1);
    }

    void addressesCarryAnyFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("IMG_0412.jpeg");
        QTest::newRow("space hash query") << QStringLiteral("a b#c?d.png");
        QTest::newRow("percent") << QStringLiteral("%49MG_0412.jpeg");
        QTest::newRow("slashes and dots") << QStringLiteral("../x/./y.png");
        QTest::newRow("non-ascii") << QStringLiteral("Fotó «été» 写真.heic");
    }

    void addressesCarryAnyFileName()
    {
        QFETCH(QString, name);
        const QString path = QStringLiteral("/tmp/snap/") + name;
        const QUrl url = Media::pictureUrl(path, 20);
        QCOMPARE(url.scheme(), QStringLiteral("image"));
        QCOMPARE(url.host(), QStringLiteral("attachment"));
        // What the engine hands the provider: the URL without scheme and host.
        const QString id = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
        const auto request = MediaRequest::fromId(id);
        QVERIFY(request);
        QCOMPARE(request->location, path);
        QCOMPARE(request->kind, MediaRequest::Kind::picture);
        QCOMPARE(request->cornerRadius, 20);
        QCOMPARE(MediaRequest::fromId(Media::posterUrl(QUrl::fromLocalFile(path).toString())
                                          .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                          .mid(1))
                     ->location,
                 path);
    }

    void malformedAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown kind") << QStringLiteral("thumb/0/L3RtcC94");
        QTest::newRow("bad radius") << QStringLiteral("picture/x/L3RtcC94");
        QTest::newRow("huge radius") << QStringLiteral("picture/99999/L3RtcC94");
        QTest::newRow("bad base64") << QStringLiteral("picture/0/***");
        QTest::newRow("no path") << QStringLiteral("picture/0/-");
        QTest::newRow("extra part") << QStringLiteral("picture/0/L3RtcC94/more");
    }

    void malformedAddressesAreRefused()
    {
        QFETCH(QString, id);
        QVERIFY(!MediaRequest::fromId(id));
        QVERIFY(Media::pictureUrl(QStringLiteral("https://example.org/a.png")).isEmpty());
        QVERIFY(Media::pictureUrl(QString()).isEmpty());
    }

    void providerFitsAndRoundsTheImage()
    {
        const QString path = write(QStringLiteral("round.jpg"), jpeg(QSize(1200, 900), Qt::white, Qt::white));
        QString error;
        const QImage image =
            renderMediaRequest({MediaRequest::Kind::picture, path, 20}, QSize(240, 240), *m_caches, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(image.size(), QSize(240, 180));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);      // corner cut away
        QCOMPARE(qAlpha(image.pixel(120, 90)), 255); // centre kept
        const QImage square =
            renderMediaRequest({MediaRequest::Kind::picture, path, 0}, QSize(), *m_caches, &error);
        QCOMPARE(square.size(), QSize(720, 540));
        QCOMPARE(qAlpha(square.pixel(0, 0)), 255);
        QVERIFY(renderMediaRequest({MediaRequest::Kind::picture, m_dir.filePath(QStringLiteral("none")), 0},
                                   QSize(), *m_caches, &error)
                    .isNull());
        QVERIFY(!error.isEmpty());
    }

    void decodingNeverRunsOnTheMainThread()
    {
        QList<QString> files;
        for (int i = 0; i < 12; ++i)
            files.append(write(QStringLiteral("load%1.jpg").arg(i), jpeg(QSize(3000, 2000))));

        AttachmentImageProvider provider(*m_caches);
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start();

        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        int finished = 0;
        for (int round = 0; round < 2; ++round) {
            for (const QString &file : std::as_const(files)) {
                const QString id =
                    Media::pictureUrl(file, 4).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
                QQuickImageResponse *response = provider.requestImageResponse(id, QSize(240, 240));
                connect(response, &QQuickImageResponse::finished, this, [&] { ++finished; });
                responses.emplace_back(response);
            }
        }
        const int ticksWhenAsked = ticks;
        QTRY_COMPARE_WITH_TIMEOUT(finished, int(responses.size()), 60000);
        ticker.stop();
        // The main thread went on serving its events while the pictures were decoded.
        QVERIFY2(ticks - ticksWhenAsked > 10, qPrintable(QString::number(ticks - ticksWhenAsked)));
        for (const auto &response : responses) {
            auto *ours = static_cast<AttachmentImageResponse *>(response.get());
            QVERIFY(ours->decodedOffMainThread());
            QVERIFY(ours->errorString().isEmpty());
            QCOMPARE(ours->image().size(), QSize(240, 160));
            std::unique_ptr<QQuickTextureFactory> texture(ours->textureFactory());
            QVERIFY(texture);
        }
        QQuickImageResponse *bad = provider.requestImageResponse(QStringLiteral("nonsense"), QSize());
        responses.emplace_back(bad);
        QSignalSpy done(bad, &QQuickImageResponse::finished);
        QVERIFY(done.wait(10000));
        QVERIFY(!bad->errorString().isEmpty());
    }
};

QUORLIN_TEST_MAIN(MediaHelpersTest)
#include "tst_mediahelpers.moc"
