#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/samplemedia.h"
#include "sample/samplesnapshot.h"
#include "ui/preview.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace quorlin;
using namespace quorlin::ui;

namespace {

// A tenth of a second of 8 kHz mono silence.
QByteArray wave()
{
    const QByteArray samples(1600, '\0');
    QByteArray bytes;
    const auto u32 = [&bytes](quint32 value) { bytes.append(reinterpret_cast<const char *>(&value), 4); };
    const auto u16 = [&bytes](quint16 value) { bytes.append(reinterpret_cast<const char *>(&value), 2); };
    bytes.append("RIFF");
    u32(qToLittleEndian<quint32>(36 + samples.size()));
    bytes.append("WAVEfmt ");
    u32(qToLittleEndian<quint32>(16));
    u16(qToLittleEndian<quint16>(1));
    u16(qToLittleEndian<quint16>(1));
    u32(qToLittleEndian<quint32>(8000));
    u32(qToLittleEndian<quint32>(16000));
    u16(qToLittleEndian<quint16>(2));
    u16(qToLittleEndian<quint16>(16));
    bytes.append("data");
    u32(qToLittleEndian<quint32>(samples.size()));
    bytes.append(samples);
    return bytes;
}

} // namespace

// What the preview window makes of an attachment: judged by the file's content, never by its name
// alone, since attachments come from other people.
class PreviewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        return testing::writeScratchFile(m_dir, name, bytes);
    }

private slots:
    void kindFollowsTheContent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("photo") << write(QStringLiteral("IMG_0001.JPG"), sample::landscapePhotoJPEG())
                               << QStringLiteral("picture");
        QTest::newRow("photo as file URL")
            << QUrl::fromLocalFile(write(QStringLiteral("IMG 2#.JPG"), sample::landscapePhotoJPEG()))
                   .toString()
            << QStringLiteral("picture");
        QTest::newRow("sticker") << write(QStringLiteral("sticker.png"), sample::stickerPNG())
                                 << QStringLiteral("picture");
        QTest::newRow("phone video") << sample::sampleResourcesFolder() + QStringLiteral("/IMG_0731.mp4")
                                     << QStringLiteral("video");
        QTest::newRow("voice memo") << write(QStringLiteral("memo.wav"), wave()) << QStringLiteral("audio");
        QTest::newRow("page dressed as a photo")
            << write(QStringLiteral("photo.png"),
                     QByteArray("<!DOCTYPE html><html><script>x()</script></html>"))
            << QStringLiteral("other");
        QTest::newRow("svg") << write(QStringLiteral("logo.svg"),
                                      QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>"))
                             << QStringLiteral("other");
        QTest::newRow("playlist named as a movie")
            << write(QStringLiteral("clip.mp4"), QByteArray("#EXTM3U\n#EXTINF:1,\nother.mp4\n"))
            << QStringLiteral("other");
        QTest::newRow("contact card")
            << write(QStringLiteral("Ann.vcf"), sample::contactCardVCF()) << QStringLiteral("other");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("gone.jpg")) << QStringLiteral("other");
        QTest::newRow("folder") << m_dir.path() << QStringLiteral("other");
        QTest::newRow("web address") << QStringLiteral("https://example.com/a.jpg")
                                     << QStringLiteral("other");
        QTest::newRow("empty") << QString() << QStringLiteral("other");
    }

    void kindFollowsTheContent()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QCOMPARE(Preview::kindName(file), kind);
    }

    void fileNamesForTheTitle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("path") << QStringLiteral("/tmp/a/IMG_0001.HEIC") << QStringLiteral("IMG_0001.HEIC");
        QTest::newRow("file URL") << QStringLiteral("file:///tmp/a/My%20Note.pdf")
                                  << QStringLiteral("My Note.pdf");
        QTest::newRow("web address") << QStringLiteral("https://example.com/a.jpg") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void fileNamesForTheTitle()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QCOMPARE(Preview::fileName(file), expected);
    }

    void linksAreNeitherShownNorOpened()
    {
        const QString photo = write(QStringLiteral("real.jpg"), sample::landscapePhotoJPEG());
        const QString link = m_dir.filePath(QStringLiteral("link.jpg"));
        QVERIFY(QFile::link(photo, link));
        QCOMPARE(Preview::kindName(link), QStringLiteral("other"));
        QVERIFY(!Preview::mayOpenOutside(link));
    }

    // A page could run scripts in a browser: it is refused, and the window shows it in the file
    // manager instead.
    void whatMayNotBeOpenedIsRefused()
    {
        const QString page = write(QStringLiteral("invite.html"), QByteArray("<html><body>hi</body></html>"));
        QVERIFY(!Preview::mayOpenOutside(page));
        QVERIFY(!Preview::openOutside(page));
    }
};

QUORLIN_TEST_MAIN(PreviewTest)
#include "tst_preview.moc"
