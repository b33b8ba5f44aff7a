/*
 * Checks that attachment pictures are decoded only from an allowed list of formats, judged by
 * their bytes rather than their file name, and never above a pixel limit read from the header.
 * Each test writes its fixtures into one temporary directory and asks the picture helpers for a
 * verdict: format check, size probe, thumbnail and HEIC transcoder. It then follows the same
 * attachment through a PDF render and an HTML export and inspects both. A shared counter gives
 * every export its own file or folder name. The last test checks a turn lock that makes full
 * decodes of large pictures wait for each other across threads.
 */
#include "exportfixtures.h"
#include "common/hostilepictures.h"
#include "common/scratchfiles.h"
#include "tst_pdfprobe.h"

#include "export/exportservice.h"
#include "export/heictranscoder.h"
#include "export/pdfrenderer.h"
#include "export/picturepolicy.h"
#include "export/thumbnail.h"
#include "sample/tiledheic.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

// Builds an image attachment for the fixture at path; the guid is derived from the name, so two
// attachments with the same name share a guid.
Attachment limitsAttachment(const QString &path, const QString &name,
                            Attachment::Kind kind = Attachment::Kind::image)
{
    Attachment attachment;
    attachment.filePath = path;
    attachment.originalFilename = name;
    attachment.kind = kind;
    attachment.guid = QStringLiteral("guid-") + name;
    return attachment;
}

// Wraps the attachments in one incoming message of a one-to-one chat, which is enough for both
// exporters to place them.
Chat limitsChat(const QList<Attachment> &attachments)
{
    Chat chat = oneToOneChat();
    Message message = quorlin::testing::message(Message::Direction::in, QStringLiteral("look"),
                                                utc(2025, 3, 2), QStringLiteral("+15551234"));
    message.attachments = attachments;
    chat.items << message;
    return chat;
}

// Embedded pictures larger than an emoji glyph (the label's paper clip is one).
int limitsPictureCount(const QString &pdf)
{
    int count = 0;
    for (const pdfprobe::EmbeddedImage &image : pdfprobe::images(pdf))
        count += (image.width > 80 || image.height > 80) ? 1 : 0;
    return count;
}

bool limitsGreenish(QColor colour)
{
    return colour.green() > 180 && colour.red() < 80 && colour.blue() < 80;
}

// CRC-32 of PNG chunks (ISO 3309), bit by bit: the fixtures are a few bytes.
quint32 limitsCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims another size: what a reader sees before decoding a pixel.
QByteArray pngClaimingSize(const QSize &claimed)
{
    // A PNG must start with its IHDR chunk: 8 signature bytes, 4 length bytes, the chunk type at
    // 12, the width at 16, the height at 20, then 5 more header bytes and the chunk's CRC at 29.
    QByteArray png = solidPicture(QSize(16, 16), Qt::red, "png");
    qToBigEndian<quint32>(quint32(claimed.width()), png.data() + 16);
    qToBigEndian<quint32>(quint32(claimed.height()), png.data() + 20);
    // The CRC covers the type and data, 4 + 13 = 17 bytes from offset 12; if it were left stale, a
    // reader could reject the header as corrupt, and the test would no longer show that the
    // claimed size is what gets refused.
    qToBigEndian<quint32>(limitsCrc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

} // namespace

// Attachment pictures are decoded only from the allowed formats, judged by their content, and
// never above the pixel limit; exports name what they refuse.
class TestPictureLimits : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented before each export, so right after exportHTML it still holds the number of that
    // export's folder.
    int m_count = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        return writeScratchFile(m_dir, name, bytes);
    }

    QString renderToFile(const Chat &chat)
    {
        // The rendered bytes go to a freshly numbered file so that pdfprobe can read text, images
        // and pages back from disk.
        return pdfprobe::writeFile(path(QStringLiteral("limits%1.pdf").arg(++m_count)), renderPDF(chat, {}));
    }

    QString exportHTML(const Chat &chat)
    {
        const QString folder = path(QStringLiteral("html%1").arg(++m_count));
        ExportService().exportChat(chat, ExportFormat::html, folder, ExportOptions{});
        return QString::fromUtf8(readFile(folder + QStringLiteral("/chat.html")));
    }

    // A vector drawing saved under a photo's name, drawing a green local picture over its area.
    QString disguisedDrawing()
    {
        const QString secret =
            write(QStringLiteral("secret.png"), solidPicture(QSize(64, 64), QColor(0, 255, 0), "png"));
        return write(QStringLiteral("IMG_0412.jpeg"), svgShowingLocalFile(secret));
    }

    // Returns std::nullopt when the HEIC fixture cannot be built, and each caller then skips.
    std::optional<QString> oversizedFile()
    {
        // Built once per process and shared by every test that calls oversizedFile.
        static const std::optional<QByteArray> bytes = oversizedHEIC();
        if (!bytes)
            return std::nullopt;
        return write(QStringLiteral("IMG_9999.HEIC"), *bytes);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void allowList_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<bool>("allowed");
        for (const char *name : {"jpeg", "jpg", "png", "gif", "bmp", "heic", "heif", "webp", "tiff", "tif"})
            QTest::newRow(name) << QByteArray(name) << true;
        // Format names are matched regardless of case.
        QTest::newRow("upper case") << QByteArray("JPEG") << true;
        // Formats Qt may still read but which lie outside the list, vector drawings and PDF among
        // them.
        for (const char *name : {"svg", "svgz", "xpm", "xbm", "ico", "cur", "pbm", "pgm", "ppm", "tga",
                                 "icns", "mng", "wbmp", "avif", "pdf"})
            QTest::newRow(name) << QByteArray(name) << false;
        // An empty format, which is what QImageReader reports for content it does not recognise,
        // is refused.
        QTest::newRow("unknown") << QByteArray() << false;
        // A name that merely contains an allowed one is refused, so matching is exact and not by
        // substring.
        QTest::newRow("a name that contains jpeg") << QByteArray("jpegsvg") << false;
    }
    void allowList()
    {
        QFETCH(QByteArray, format);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedPictureFormat(format), allowed);
    }

    void picturesAreJudgedByTheirContent_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("decoded");
        // Some rows give content and file name different formats: a PNG named .jpeg decodes, while
        // an XPM named .png does not.
        QTest::newRow("PNG named like a JPEG") << QByteArray("png") << QStringLiteral("a.jpeg") << true;
        QTest::newRow("JPEG") << QByteArray("jpeg") << QStringLiteral("b.jpg") << true;
        QTest::newRow("BMP") << QByteArray("bmp") << QStringLiteral("c.bmp") << true;
        QTest::newRow("WebP") << QByteArray("webp") << QStringLiteral("d.webp") << true;
        QTest::newRow("TIFF") << QByteArray("tiff") << QStringLiteral("e.tiff") << true;
        QTest::newRow("X pixmap named like a PNG") << QByteArray("xpm") << QStringLiteral("f.png") << false;
        QTest::newRow("icon named like a JPEG") << QByteArray("ico") << QStringLiteral("g.jpg") << false;
        QTest::newRow("portable pixmap") << QByteArray("ppm") << QStringLiteral("h.ppm") << false;
    }
    void picturesAreJudgedByTheirContent()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, name);
        QFETCH(bool, decoded);
        // WebP and TIFF need optional Qt plugins, and without a writer the fixture cannot be
        // produced.
        if (!QImageWriter::supportedImageFormats().contains(format))
            QSKIP("Qt has no plugin for this format here (qt6-image-formats-plugins)");
        const QString file = write(name, solidPicture(QSize(40, 30), Qt::red, format.constData()));
        // Qt itself reads every one of them.
        QVERIFY(!QImage(file).isNull());
        const QImage thumbnail = makeThumbnail(file, 100);
        QCOMPARE(!thumbnail.isNull(), decoded);
        // The size probe and the thumbnail must give the same answer, so neither decodes what the
        // other refuses.
        QCOMPARE(orientedImageSize(file).has_value(), decoded);
        if (decoded) {
            // 100 is a maximum: a 40 x 30 picture keeps its size and is not enlarged.
            QCOMPARE(thumbnail.size(), QSize(40, 30));
            QCOMPARE(thumbnail.pixelColor(20, 15).red() > 200, true);
        }
    }

    void disguisedDrawingIsNeverDecoded()
    {
        const QString drawing = disguisedDrawing();
        // Left to itself Qt draws it, local picture included: the danger is real.
        QImageReader plain(drawing);
        // Qt identifies the content as SVG despite the .jpeg name.
        QCOMPARE(plain.format(), QByteArray("svg"));
        const QImage drawn = plain.read();
        QVERIFY(!drawn.isNull());
        // Green at the centre means that the local file really was drawn in.
        QVERIFY(limitsGreenish(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2)));

        QVERIFY(!orientedImageSize(drawing));
        QVERIFY(makeThumbnail(drawing, 300).isNull());

        const QString pdf =
            renderToFile(limitsChat({limitsAttachment(drawing, QStringLiteral("IMG_0412.jpeg"))}));
        const QString text = pdfprobe::text(pdf);
        QVERIFY2(text.contains(QStringLiteral("IMG_0412.jpeg")), qPrintable(text));
        // A refused format is named plainly; the too-large label belongs to the pixel limit.
        QVERIFY(!text.contains(QStringLiteral("too large")));
        QCOMPARE(limitsPictureCount(pdf), 0);
        const QImage page = pdfprobe::renderPage(pdf, 1, 72);
        // Finding no greenish pixel on the page rendered at 72 dpi shows that the local picture
        // never reached the PDF.
        QVERIFY(pdfprobe::pixelBounds(page, limitsGreenish).isNull());

        // The page links it as a file, never as a picture.
        const QString html =
            exportHTML(limitsChat({limitsAttachment(drawing, QStringLiteral("IMG_0412.jpeg"))}));
        QVERIFY2(html.contains(QStringLiteral(
                     "<a class='file' href='attachments/IMG_0412.jpeg'>\U0001F4CE IMG_0412.jpeg</a>")),
                 qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<img")));
    }

    void oversizedPicturesAreNamedNotDecoded_data()
    {
        QTest::addColumn<QString>("kind");
        // 16000 x 16000 is 256 megapixels and 12000 x 10000 is 120; both are refused, while the
        // 48-megapixel photo in bigPhotoStillDecodes decodes.
        QTest::newRow("HEIC of 16000 x 16000") << QStringLiteral("heic");
        QTest::newRow("PNG claiming 12000 x 10000") << QStringLiteral("png");
    }
    void oversizedPicturesAreNamedNotDecoded()
    {
        QFETCH(QString, kind);
        QString file;
        QString name;
        if (kind == QLatin1String("heic")) {
            const std::optional<QString> heic = oversizedFile();
            if (!heic)
                QSKIP("no HEVC encoder for libheif");
            file = *heic;
            name = QStringLiteral("IMG_9999.HEIC");
        } else {
            name = QStringLiteral("huge.png");
            // The PNG holds only 16 x 16 real pixels, so a refusal here can only come from the
            // size its header claims.
            file = write(name, pngClaimingSize(QSize(12000, 10000)));
        }
        // Only the header is read to refuse it; checked first, so that a regression fails before
        // anything decodes 256 megapixels.
        QVERIFY(!orientedImageSize(file));
        const PictureProbe probe = probePicture(file);
        QCOMPARE(probe.verdict, PictureVerdict::tooLarge);
        // Starting from decodable proves that makeThumbnail wrote tooLarge and did not just leave
        // the value untouched.
        PictureVerdict verdict = PictureVerdict::decodable;
        QVERIFY(makeThumbnail(file, 600, &verdict).isNull());
        QCOMPARE(verdict, PictureVerdict::tooLarge);

        const Chat chat = limitsChat({limitsAttachment(file, name)});
        const QString pdf = renderToFile(chat);
        const QString text = pdfprobe::text(pdf);
        QVERIFY2(text.contains(name + QStringLiteral(" (picture too large)")), qPrintable(text));
        QCOMPARE(limitsPictureCount(pdf), 0);

        // The page names it too large and links the original file, unconverted.
        const QString html = exportHTML(chat);
        QVERIFY2(
            html.contains(
                QStringLiteral("<a class='file' href='attachments/%1'>\U0001F4CE %1 (picture too large)</a>")
                    .arg(name)),
            qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<img")));
        // m_count still holds the number of the folder exportHTML just used; the attachment must
        // arrive there byte for byte.
        QCOMPARE(readFile(path(QStringLiteral("html%1/attachments/").arg(m_count) + name)), readFile(file));
    }

    void oversizedHeicIsNeverTranscoded()
    {
        const std::optional<QString> heic = oversizedFile();
        if (!heic)
            QSKIP("no HEVC encoder for libheif");
        QVERIFY(!orientedImageSize(*heic)); // refused from its header, before any decoding
        const QString jpeg = path(QStringLiteral("never.jpg"));
        PictureVerdict verdict = PictureVerdict::decodable;
        // The transcoder applies the limit on its own and reports the reason through verdict.
        QVERIFY(!transcodeToJPEG(*heic, jpeg, &verdict));
        QCOMPARE(verdict, PictureVerdict::tooLarge);
        // A refused transcode leaves no output file behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(jpeg));
    }

    // A 48-megapixel photo is a picture: its embedded thumbnail serves the sizes it is big enough
    // for, and the full picture is decoded for the others.
    void bigPhotoStillDecodes()
    {
        const std::optional<QByteArray> bytes =
            sample::tiledHEIC({QSize(8000, 6000), Qt::red, QSize(800, 600), Qt::blue});
        if (!bytes)
            QSKIP("no HEVC encoder for libheif");
        const QString heic = write(QStringLiteral("IMG_4800.HEIC"), *bytes);
        QCOMPARE(orientedImageSize(heic), std::optional<QSize>(QSize(8000, 6000)));

        const QImage fromThumbnail = makeThumbnail(heic, 600);
        // 600 fits within the 800-wide thumbnail, so the result is scaled from it: blue, and 600 x
        // 450 to keep the 4:3 ratio.
        QCOMPARE(fromThumbnail.size(), QSize(600, 450));
        QVERIFY(fromThumbnail.pixelColor(300, 225).blue() > 200);

        // 1000 exceeds the thumbnail's 800, so the full red picture is decoded and scaled to 1000
        // x 750.
        const QImage full = makeThumbnail(heic, 1000);
        QCOMPARE(full.size(), QSize(1000, 750));
        const QColor centre = full.pixelColor(500, 375);
        QVERIFY2(centre.red() > 200 && centre.blue() < 60, qPrintable(centre.name()));

        const QString pdf =
            renderToFile(limitsChat({limitsAttachment(heic, QStringLiteral("IMG_4800.HEIC"))}));
        // Exactly one picture is embedded, and the next check requires it to be 600 x 450.
        QCOMPARE(limitsPictureCount(pdf), 1);
        const QList<pdfprobe::EmbeddedImage> embedded = pdfprobe::images(pdf);
        QVERIFY(std::any_of(embedded.cbegin(), embedded.cend(), [](const pdfprobe::EmbeddedImage &image) {
            return image.width == 600 && image.height == 450;
        }));
        QVERIFY(!pdfprobe::text(pdf).contains(QStringLiteral("too large")));
    }

    // Full decodes of large pictures wait for each other; small ones never wait.
    void largePicturesTakeTurns()
    {
        const QSize large(5000, 4000);
        // 4000 x 3000 (12 megapixels) needs no turn, while 5000 x 4000 (20 megapixels) does.
        QVERIFY(!LargePictureTurn(QSize(4000, 3000)).held());
        // Held in an optional so that reset can release the turn at a chosen moment.
        std::optional<LargePictureTurn> first(std::in_place, large);
        QVERIFY(first->held());

        QSemaphore started;
        QSemaphore acquired;
        // Starts true, so the check fails unless the thread really stored the small picture's
        // answer.
        std::atomic<bool> smallHeld{true};
        QThread *other = QThread::create([&] {
            smallHeld = LargePictureTurn(QSize(100, 100)).held();
            started.release();
            // Blocks while first still holds the turn; acquired is released only after this thread
            // gets it.
            const LargePictureTurn second(large);
            acquired.release();
        });
        other->start();
        QVERIFY(started.tryAcquire(1, 10000));
        QVERIFY(!smallHeld);
        // If 50 ms pass without the second turn, the thread is still waiting; the 10-second
        // timeouts only guard against a hang.
        QVERIFY(!acquired.tryAcquire(1, 50)); // still waiting for the first turn
        // Destroying first releases the turn, which has to wake the other thread.
        first.reset();
        QVERIFY(acquired.tryAcquire(1, 10000));
        QVERIFY(other->wait(10000));
        delete other;
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestPictureLimits)
#include "tst_picturelimits.moc"
