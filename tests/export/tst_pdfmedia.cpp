/*
 * Tests how chat attachments become pictures in a rendered PDF: photos, HEIC files, stickers and
 * video posters are checked for drawn size, embedded pixel size, orientation and transparency
 * masks, and unusable files must fall back to a text label. Each test builds source media in a
 * temporary directory, wraps it in a one-message chat, renders it with renderPDF and inspects the
 * result through the pdfprobe helpers, which rely on poppler tools. Video and HEIC cases also need
 * ffmpeg or heif-enc and skip themselves when those are absent. The poster and thumbnail helpers
 * are also tested directly, without a PDF.
 */
#include "export/pdfrenderer.h"
#include "export/thumbnail.h"
#include "export/videoposter.h"
#include "common/testregistration.h"
#include "tst_pdfprobe.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace pdfprobe;

namespace {

// A JPEG whose pixels are stored `stored` (left half red, right half blue) with an Exif
// orientation tag, written the way cameras do: an APP1 segment right after the start marker.
QByteArray jpegWithOrientation(const QSize &stored, quint16 orientation)
{
    // Stored pixels are split at width / 2, and the right part takes the remainder, so odd widths
    // still cover every column.
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(QRect(stored.width() / 2, 0, stored.width() - stored.width() / 2, stored.height()),
                     Qt::blue);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);

    // The Exif payload is built by hand so the orientation tag sits in a real APP1 segment that
    // readers will honour.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF header, first directory at 8
    exif += QByteArray("\0\x01", 2);                   // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, one value
    exif += char(orientation >> 8);
    exif += char(orientation & 0xFF);
    exif += QByteArray("\0\0\0\0\0\0", 6); // value padding, no next directory
    QByteArray segment("\xFF\xE1", 2);
    // The JPEG segment length counts its own two length bytes as well as the payload, hence the +
    // 2.
    const int length = int(exif.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    // The segment is spliced in after the first two bytes, the start-of-image marker, so
    // everything the encoder wrote stays intact behind it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QImage solidImage(const QSize &size, bool withAlpha)
{
    // With alpha, one pixel is made transparent so the picture truly has non-opaque content rather
    // than only an alpha-capable format.
    QImage image(size, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(Qt::red);
    if (withAlpha)
        image.setPixelColor(0, 0, Qt::transparent);
    return image;
}

bool ffmpeg(const QStringList &arguments)
{
    // ffmpeg runs with errors-only logging and -y, so reused output paths are overwritten instead
    // of prompting; ok reports whether run succeeded.
    bool ok = false;
    run(QStringLiteral("ffmpeg"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments, &ok);
    return ok;
}

// A solid red video of the given size and length, MPEG-4 in an MP4 file.
bool makeVideo(const QString &path, const QSize &size, double seconds)
{
    // Uses the lavfi colour source at 10 frames per second, in yuv420p, so a 2-second clip has
    // about 20 identical red frames.
    return ffmpeg(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=red:s=%1x%2:d=%3:r=10").arg(size.width()).arg(size.height()).arg(seconds),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
         QStringLiteral("mpeg4"), path});
}

// Builds the minimal attachment the renderer needs: a file on disk, its kind and the name shown to
// readers.
Attachment attachmentFor(const QString &path, Attachment::Kind kind, const QString &name)
{
    Attachment attachment;
    attachment.filePath = path;
    attachment.kind = kind;
    attachment.originalFilename = name;
    return attachment;
}

Chat chatWith(const QList<Attachment> &attachments)
{
    // All attachments go into one message of a single chat, so a single picture is expected on
    // page 1.
    Chat chat;
    chat.title = QStringLiteral("Pictures");
    chat.chatIdentifier = QStringLiteral("alice@example.com");
    Message message;
    message.attachments = attachments;
    chat.items << message;
    return chat;
}

bool reddish(QColor c)
{
    // Loose thresholds absorb the colour drift that JPEG and YUV encoding give a pure red.
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}
bool bluish(QColor c)
{
    return c.blue() > 200 && c.red() < 60 && c.green() < 60;
}

// Drawn size in points of the red (and blue) picture on page 1.
QSizeF drawnSize(const QString &pdf, const std::function<bool(QColor)> &colour = reddish)
{
    // Pages render at 144 dpi, which is 2 pixels per PDF point, so halving the pixel bounds gives
    // points. The first 240 pixel rows (120 points) are left out of the search.
    const QImage page = renderPage(pdf, 1, 144);
    const QRect bounds = pixelBounds(page, colour, QRect(0, 240, page.width(), page.height()));
    return QSizeF((bounds.width()) / 2.0, (bounds.height()) / 2.0);
}

} // namespace

class TestPdfMedia : public QObject {
    Q_OBJECT

private:
    // Every generated file and PDF lives here and is removed with the test object.
    QTemporaryDir m_dir;
    // Counts rendered PDFs. Tests put it in source file names before rendering, so each data row
    // gets a fresh name.
    int m_count = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString render(const Chat &chat)
    {
        // An empty result aborts the whole run with qFatal, since no later check could mean
        // anything without a PDF.
        const QByteArray bytes = renderPDF(chat, {});
        if (bytes.isEmpty())
            qFatal("renderPDF returned no bytes");
        return writeFile(path(QStringLiteral("doc%1.pdf").arg(++m_count)), bytes);
    }

    // Pictures wider than an emoji glyph.
    static QList<EmbeddedImage> pictures(const QString &pdf)
    {
        QList<EmbeddedImage> result;
        for (const EmbeddedImage &image : images(pdf)) {
            // A picture counts if either dimension is over 80 pixels, so a tall, narrow picture is
            // still caught.
            if (image.width > 80 || image.height > 80)
                result << image;
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Every test reads PDFs through pdfimages or pdftoppm, so without poppler-utils the whole
        // case is skipped.
        if (!hasTool(QStringLiteral("pdfimages")) || !hasTool(QStringLiteral("pdftoppm")))
            QSKIP("poppler-utils is not installed");
    }

    void orientationSixPhoto()
    {
        // A 4032 x 3024 landscape JPEG tagged orientation 6 must read as 3024 x 4032 portrait once
        // the tag is applied.
        const QString file =
            writeFile(path(QStringLiteral("portrait.jpg")), jpegWithOrientation(QSize(4032, 3024), 6));
        QCOMPARE(orientedImageSize(file), std::optional<QSize>(QSize(3024, 4032)));

        const QString pdf =
            render(chatWith({attachmentFor(file, Attachment::Kind::image, QStringLiteral("IMG_1.JPG"))}));
        // Both colours are matched, so the bounds cover the whole picture, not just one half.
        const QSizeF drawn = drawnSize(pdf, [](QColor c) { return reddish(c) || bluish(c); });
        // Worked example: the upright aspect is 3024/4032 = 0.75, so a box 225 points high gives
        // 0.75 × 225 = 168.75 points wide.
        QVERIFY2(qAbs(drawn.width() - 168.75) <= 1 && qAbs(drawn.height() - 225) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(drawn.width()).arg(drawn.height())));
        // Turned upright: the stored left half (red) is now on top.
        const QImage page = renderPage(pdf, 1, 144);
        const QRect red = pixelBounds(page, reddish, QRect(0, 240, page.width(), page.height()));
        const QRect blue = pixelBounds(page, bluish, QRect(0, 240, page.width(), page.height()));
        // Orientation 6 is a quarter turn, so the stored left half must end up above the right
        // half.
        QVERIFY(red.bottom() < blue.top());
        // Embedded at no more than twice the drawn size.
        const QList<EmbeddedImage> embedded = pictures(pdf);
        QCOMPARE(embedded.size(), 1);
        // Twice the 225-point height gives 450 pixels, and twice 168.75 is 337.5, hence the
        // one-pixel tolerance on width.
        QCOMPARE(embedded.first().height, 450);
        QVERIFY(qAbs(embedded.first().width - 337) <= 1);
        QVERIFY(text(pdf).contains(QLatin1String("IMG_1.JPG")));
    }

    // Each row gives the source kind, pixel size and alpha, with the expected drawn size in points
    // and embedded size in pixels. Large images are drawn within 300 points and embedded at twice
    // that, small ones stay at one point per pixel, and stickers get a smaller box.
    void pictureSizes_data()
    {
        QTest::addColumn<Attachment::Kind>("kind");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<QSizeF>("drawn");
        QTest::addColumn<QSize>("embedded");
        QTest::newRow("small image not enlarged")
            << Attachment::Kind::image << QSize(100, 80) << false << QSizeF(100, 80) << QSize(100, 80);
        // 1200 x 600 is drawn at 300 x 150 points and embedded at 600 x 300, twice the drawn size.
        QTest::newRow("wide image") << Attachment::Kind::image << QSize(1200, 600) << false
                                    << QSizeF(300, 150) << QSize(600, 300);
        // A 600 x 600 sticker is drawn at 112.5 points square and embedded at 225, twice the drawn
        // size.
        QTest::newRow("sticker capped") << Attachment::Kind::sticker << QSize(600, 600) << true
                                        << QSizeF(112.5, 112.5) << QSize(225, 225);
        QTest::newRow("wide sticker")
            << Attachment::Kind::sticker << QSize(400, 100) << true << QSizeF(150, 37.5) << QSize(300, 75);
        QTest::newRow("transparent picture")
            << Attachment::Kind::image << QSize(200, 100) << true << QSizeF(200, 100) << QSize(200, 100);
    }
    void pictureSizes()
    {
        QFETCH(Attachment::Kind, kind);
        QFETCH(QSize, pixels);
        QFETCH(bool, alpha);
        QFETCH(QSizeF, drawn);
        QFETCH(QSize, embedded);
        // m_count has already been advanced by earlier renders, so each row writes to a new file.
        const QString file = path(QStringLiteral("picture%1.png").arg(m_count));
        QVERIFY(solidImage(pixels, alpha).save(file));
        const QString pdf = render(chatWith({attachmentFor(file, kind, QStringLiteral("picture.png"))}));
        const QSizeF size = drawnSize(pdf);
        QVERIFY2(qAbs(size.width() - drawn.width()) <= 1 && qAbs(size.height() - drawn.height()) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        const QList<EmbeddedImage> found = pictures(pdf);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QSize(found.first().width, found.first().height), embedded);
        // Transparency survives as a mask; opaque pictures carry none.
        bool hasMask = false;
        // pdfimages -list prints one row per image: column 2 is the type and column 3 the width.
        // Header and separator lines never match mask or smask, so they are passed over.
        for (const QString &line :
             run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split('\n')) {
            const QStringList columns = line.simplified().split(' ');
            // The size check guards against short lines, and matching the width to the picture
            // ties the mask to it and not to a small glyph image.
            if (columns.size() > 4 &&
                (columns.at(2) == QLatin1String("smask") || columns.at(2) == QLatin1String("mask")) &&
                columns.at(3).toInt() == embedded.width())
                hasMask = true;
        }
        // A mask must appear exactly when the source had alpha, so an extra mask on an opaque
        // picture also fails.
        QCOMPARE(hasMask, alpha);
    }

    void heicPhoto()
    {
        if (!hasTool(QStringLiteral("heif-enc")))
            QSKIP("heif-enc is not installed");
        const QString png = path(QStringLiteral("source.png"));
        // A 640 x 480 opaque PNG is converted to HEIC with heif-enc, so HEIC decoding is checked
        // through the same size rules as other images.
        QVERIFY(solidImage(QSize(640, 480), false).save(png));
        const QString heic = path(QStringLiteral("photo.heic"));
        bool ok = false;
        run(QStringLiteral("heif-enc"), {QStringLiteral("-o"), heic, png}, &ok);
        QVERIFY(ok);
        QCOMPARE(orientedImageSize(heic), std::optional<QSize>(QSize(640, 480)));
        const QString pdf =
            render(chatWith({attachmentFor(heic, Attachment::Kind::image, QStringLiteral("photo.heic"))}));
        const QSizeF size = drawnSize(pdf);
        // 640 x 480 is scaled to the 300-point width, giving 300 x 225 points and a 600 x 450
        // pixel embedding.
        QVERIFY2(qAbs(size.width() - 300) <= 1 && qAbs(size.height() - 225) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        const QList<EmbeddedImage> found = pictures(pdf);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QSize(found.first().width, found.first().height), QSize(600, 450));
    }

    // Rows pair a clip size and file name with the expected poster box and embedded pixels. The
    // name matters: the last row has the same size as the second but a different drawn box.
    void videoStill_data()
    {
        QTest::addColumn<QSize>("videoSize");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSizeF>("drawn");
        QTest::addColumn<QSize>("embedded");
        // A 320 x 240 poster is drawn in the 150 x 112.5 box and embedded at its own size, without
        // enlargement.
        QTest::newRow("small poster gets the small box")
            << QSize(320, 240) << QStringLiteral("clip.mp4") << QSizeF(150, 112.5) << QSize(320, 240);
        QTest::newRow("large poster, at most 600 pixels")
            << QSize(800, 600) << QStringLiteral("big.mp4") << QSizeF(300, 225) << QSize(600, 450);
        // Same 800 x 600 source as the large row, yet this name expects the small box while the
        // embedded poster stays at 600 x 450.
        QTest::newRow("sticker-like video")
            << QSize(800, 600) << QStringLiteral("Emoji_wave.mov") << QSizeF(150, 112.5) << QSize(600, 450);
    }
    void videoStill()
    {
        if (!hasTool(QStringLiteral("ffmpeg")))
            QSKIP("ffmpeg is not installed");
        QFETCH(QSize, videoSize);
        QFETCH(QString, name);
        QFETCH(QSizeF, drawn);
        QFETCH(QSize, embedded);
        const QString file = path(QStringLiteral("video%1.mp4").arg(m_count));
        QVERIFY(makeVideo(file, videoSize, 2));
        const QString pdf = render(chatWith({attachmentFor(file, Attachment::Kind::video, name)}));
        const QSizeF size = drawnSize(pdf);
        QVERIFY2(qAbs(size.width() - drawn.width()) <= 1 && qAbs(size.height() - drawn.height()) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        const QList<EmbeddedImage> found = pictures(pdf);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QSize(found.first().width, found.first().height), embedded);
        const QString all = text(pdf);
        // A play symbol must accompany the poster, along with the attachment name.
        QVERIFY(all.contains(QStringLiteral("▶")));
        QVERIFY(all.contains(name));
    }

    void unusableFilesBecomeLabels_data()
    {
        QTest::addColumn<Attachment::Kind>("kind");
        // setup picks how the broken file is made: missing writes nothing, devnull points at
        // /dev/null, text writes plain text, and the truncated and audioOnly cases build real
        // media and then spoil it.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        QTest::newRow("missing picture")
            << Attachment::Kind::image << QStringLiteral("missing") << QStringLiteral("gone.jpg");
        QTest::newRow("placeholder picture")
            << Attachment::Kind::image << QStringLiteral("devnull") << QStringLiteral("never.jpg");
        QTest::newRow("text named like a picture")
            << Attachment::Kind::image << QStringLiteral("text") << QStringLiteral("fake.jpg");
        QTest::newRow("truncated HEIC")
            << Attachment::Kind::image << QStringLiteral("truncatedHeic") << QStringLiteral("cut.heic");
        QTest::newRow("truncated JPEG sticker")
            << Attachment::Kind::sticker << QStringLiteral("truncatedJpeg") << QStringLiteral("cut.jpg");
        QTest::newRow("missing video")
            << Attachment::Kind::video << QStringLiteral("missing") << QStringLiteral("gone.mov");
        QTest::newRow("garbage video")
            << Attachment::Kind::video << QStringLiteral("text") << QStringLiteral("junk.mov");
        QTest::newRow("video without frames")
            << Attachment::Kind::video << QStringLiteral("audioOnly") << QStringLiteral("voice.mp4");
    }
    void unusableFilesBecomeLabels()
    {
        QFETCH(Attachment::Kind, kind);
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QString file = path(QStringLiteral("unusable%1-%2").arg(m_count).arg(name));
        if (setup == QLatin1String("devnull")) {
            file = QStringLiteral("/dev/null");
        } else if (setup == QLatin1String("text")) {
            writeFile(file, "this is not a picture or a video\n");
        } else if (setup == QLatin1String("truncatedJpeg")) {
            const QByteArray jpeg = jpegWithOrientation(QSize(400, 300), 1);
            // The first 300 bytes hold the markers and Exif segment but cut the image data short.
            writeFile(file, jpeg.left(300));
        } else if (setup == QLatin1String("truncatedHeic")) {
            if (!hasTool(QStringLiteral("heif-enc")))
                QSKIP("heif-enc is not installed");
            const QString png = path(QStringLiteral("forheic.png"));
            QVERIFY(solidImage(QSize(256, 256), false).save(png));
            bool ok = false;
            run(QStringLiteral("heif-enc"), {QStringLiteral("-o"), file, png}, &ok);
            QVERIFY(ok);
            QFile heic(file);
            QVERIFY(heic.open(QIODevice::ReadWrite));
            // Cutting the HEIC to half its size keeps a valid-looking header while the image data
            // is incomplete.
            QVERIFY(heic.resize(heic.size() / 2));
        } else if (setup == QLatin1String("audioOnly")) {
            if (!hasTool(QStringLiteral("ffmpeg")))
                QSKIP("ffmpeg is not installed");
            // A one-second 440 Hz AAC tone gives a real MP4 container with no video stream to take
            // a poster from.
            QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-c:a"),
                            QStringLiteral("aac"), file}));
        }
        const QString pdf = render(chatWith({attachmentFor(file, kind, name)}));
        // Whatever the failure, the renderer must still produce one page with a label, not an
        // error or an empty document.
        QCOMPARE(pageCount(pdf), 1);
        QVERIFY(pictures(pdf).isEmpty());
        const QString all = text(pdf);
        QVERIFY2(all.contains(name), qPrintable(all));
        // The play symbol shows only for video attachments, even when no poster could be made.
        QCOMPARE(all.contains(QStringLiteral("▶")), kind == Attachment::Kind::video);
    }

    void posterFollowsTheDisplayMatrix()
    {
        if (!hasTool(QStringLiteral("ffmpeg")))
            QSKIP("ffmpeg is not installed");
        // Left half red, right half blue, stored landscape and tagged with a quarter turn.
        const QString plain = path(QStringLiteral("halves.mp4"));
        // Two 160 x 240 colour sources stacked side by side give a 320 x 240 landscape clip, red
        // on the left and blue on the right.
        QVERIFY(
            ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral(
                        "color=c=red:s=160x240:d=2:r=10[a];color=c=blue:s=160x240:d=2:r=10[b];[a][b]hstack"),
                    QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"),
                    QStringLiteral("mpeg4"), plain}));
        const QString turned = path(QStringLiteral("turned.mp4"));
        // Stream copy keeps the pixels and only adds rotate=90 metadata, so any change in the
        // poster comes from honouring that tag.
        QVERIFY(ffmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), turned}));
        const QImage upright = videoPoster(plain);
        QCOMPARE(upright.size(), QSize(320, 240));
        const QImage poster = videoPoster(turned);
        // The quarter turn swaps the sides: 320 x 240 becomes 240 x 320.
        QCOMPARE(poster.size(), QSize(240, 320));
        // ffmpeg's own player turns the picture the same way.
        const QString still = path(QStringLiteral("still.png"));
        // A frame at one second, extracted by ffmpeg itself, is the reference for which way the
        // turn goes.
        QVERIFY(ffmpeg({QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-i"), turned,
                        QStringLiteral("-frames:v"), QStringLiteral("1"), still}));
        const QImage reference(still);
        QCOMPARE(reference.size(), poster.size());
        // These points sit near the top and bottom at mid-width, one in each colour after the
        // turn, so a turn the wrong way would swap their redness.
        for (const QPoint &point : {QPoint(120, 20), QPoint(120, 300)})
            QCOMPARE(reddish(poster.pixelColor(point)), reddish(reference.pixelColor(point)));
    }

    void posterSizes_data()
    {
        QTest::addColumn<QSize>("videoSize");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QSize>("poster");
        // 1280 x 720 scaled to fit 600 x 600 gives 600 wide and 720 × 600 / 1280 = 337.5 rounded
        // to 338 high.
        QTest::newRow("fits 600 x 600") << QSize(1280, 720) << 2.0 << QSize(600, 338);
        // A 0.5-second clip still yields a frame at its native 160 x 120.
        QTest::newRow("shorter than a second gives its last frame")
            << QSize(160, 120) << 0.5 << QSize(160, 120);
    }
    void posterSizes()
    {
        if (!hasTool(QStringLiteral("ffmpeg")))
            QSKIP("ffmpeg is not installed");
        QFETCH(QSize, videoSize);
        QFETCH(double, seconds);
        QFETCH(QSize, poster);
        // The name uses width and length, so each row writes its own file.
        const QString file = path(QStringLiteral("sized%1x%2.mp4").arg(videoSize.width()).arg(seconds));
        QVERIFY(makeVideo(file, videoSize, seconds));
        const QImage image = videoPoster(file);
        QCOMPARE(image.size(), poster);
        QVERIFY(reddish(image.pixelColor(image.width() / 2, image.height() / 2)));
        // A path with no file must give a null image, not an error.
        QVERIFY(videoPoster(path(QStringLiteral("nothing-here.mp4"))).isNull());
    }

    void thumbnails()
    {
        // An 800 x 600 JPEG tagged orientation 6 is 600 x 800 upright, so a 200-pixel limit gives
        // 150 x 200.
        const QString file =
            writeFile(path(QStringLiteral("thumb.jpg")), jpegWithOrientation(QSize(800, 600), 6));
        const QImage thumbnail = makeThumbnail(file, 200);
        QCOMPARE(thumbnail.size(), QSize(150, 200));
        QVERIFY(makeThumbnail(path(QStringLiteral("absent.png")), 200).isNull());
        const QString small = path(QStringLiteral("small.png"));
        QVERIFY(solidImage(QSize(40, 30), false).save(small));
        // A 40 x 30 image under a 500 limit keeps its size; thumbnails are never enlarged.
        QCOMPARE(makeThumbnail(small, 500).size(), QSize(40, 30));

        // Pictures are kept losslessly until they are drawn: the PDF writer compresses them once.
        QImage noisy(64, 64, QImage::Format_RGB32);
        // A varied pattern, so any lossy step would change some pixels and fail the exact
        // comparison below.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) * 4 % 256));
        const QImage kept = reencodeForEmbedding(noisy);
        QCOMPARE(kept.size(), noisy.size());
        QVERIFY(!kept.hasAlphaChannel());
        QCOMPARE(kept.convertToFormat(QImage::Format_RGB32), noisy);
        const QImage clear = solidImage(QSize(20, 20), true);
        // The alpha image is compared in ARGB32, so its transparent pixel must survive the
        // re-encoding.
        QCOMPARE(reencodeForEmbedding(clear).convertToFormat(QImage::Format_ARGB32), clear);
    }
};

// Expands to the test program's entry point for this class; the moc include below supplies the
// generated Qt meta-object code for its slots.
QUORLIN_TEST_MAIN(TestPdfMedia)
#include "tst_pdfmedia.moc"
