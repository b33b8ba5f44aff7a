#include "support/passivefiletype.h"
#include "common/testregistration.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;

// Which attachments the preview may hand to the desktop's default program.
class TestPassiveFileType : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void table_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("passive");
        const QByteArray html = "<!DOCTYPE html><html><head><script>alert(1)</script></head></html>\n";
        const QByteArray desktop = "[Desktop Entry]\nType=Application\nName=x\nExec=sh -c 'id'\n";
        const QByteArray movie =
            fileBytes(QStringLiteral(QUORLIN_FAKES_DIR "/../../resources/sample/IMG_0731.mp4"));
        const QByteArray zip = QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0');

        QTest::newRow("PDF") << QStringLiteral("report.pdf")
                             << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n") << true;
        QTest::newRow("plain text") << QStringLiteral("notes.txt") << QByteArray("Meet at six.\n") << true;
        QTest::newRow("CSV") << QStringLiteral("table.csv") << QByteArray("a,b\n1,2\n") << true;
        QTest::newRow("Word document") << QStringLiteral("letter.docx") << zip << true;
        QTest::newRow("spreadsheet") << QStringLiteral("sums.xlsx") << zip << true;
        QTest::newRow("OpenDocument text") << QStringLiteral("essay.odt") << zip << true;
        QTest::newRow("PNG picture") << QStringLiteral("IMG_0001.PNG") << png() << true;
        QTest::newRow("JPEG named picture")
            << QStringLiteral("photo.jpeg") << QByteArray("\xFF\xD8\xFF\xE0", 4) << true;
        QTest::newRow("HEIC picture") << QStringLiteral("IMG_0560.heic") << QByteArray(64, '\0') << true;
        QTest::newRow("video") << QStringLiteral("IMG_0731.mp4") << movie << true;
        QTest::newRow("QuickTime video") << QStringLiteral("clip.mov") << movie << true;
        QTest::newRow("audio") << QStringLiteral("Audio Message.m4a") << QByteArray(64, '\0') << true;

        QTest::newRow("desktop launcher") << QStringLiteral("game.desktop") << desktop << false;
        QTest::newRow("HTML page") << QStringLiteral("page.html") << html << false;
        QTest::newRow("SVG picture")
            << QStringLiteral("logo.svg")
            << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>") << false;
        QTest::newRow("shell script") << QStringLiteral("run.sh") << QByteArray("#!/bin/sh\nid\n") << false;
        QTest::newRow("Python script") << QStringLiteral("tool.py") << QByteArray("import os\n") << false;
        QTest::newRow("JavaScript") << QStringLiteral("app.js") << QByteArray("alert(1)\n") << false;
        QTest::newRow("executable") << QStringLiteral("program") << fileBytes(QStringLiteral("/bin/true"))
                                    << false;
        QTest::newRow("Java archive") << QStringLiteral("app.jar") << zip << false;
        QTest::newRow("ZIP archive") << QStringLiteral("files.zip") << zip << false;
        QTest::newRow("playlist") << QStringLiteral("stream.m3u8") << QByteArray("#EXTM3U\n/etc/hosts\n")
                                  << false;
        QTest::newRow("unknown type") << QStringLiteral("data.bin") << QByteArray("\x01\x02\x03", 3) << false;
        QTest::newRow("HTML named as text") << QStringLiteral("readme.txt") << html << false;
        QTest::newRow("launcher named as picture") << QStringLiteral("cat.png") << desktop << false;
        QTest::newRow("script named as PDF")
            << QStringLiteral("invoice.pdf") << QByteArray("#!/bin/sh\nid\n") << false;

        // Playlists and PostScript derive from plain text; their programs fetch or run what they name.
        const QByteArray m3u = "#EXTM3U\n/etc/hosts\n";
        const QByteArray m4u = "#EXTM4U\nhttp://example.com/next.mp4\n";
        const QByteArray eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nshowpage\n";
        QTest::newRow("M3U playlist named as video") << QStringLiteral("clip.mp4") << m3u << false;
        QTest::newRow("M4U playlist named as video") << QStringLiteral("clip.mp4") << m4u << false;
        QTest::newRow("M4U playlist named as text") << QStringLiteral("notes.txt") << m4u << false;
        QTest::newRow("M4U playlist") << QStringLiteral("films.m4u") << m4u << false;
        QTest::newRow("EPS named as picture") << QStringLiteral("photo.jpg") << eps << false;
        QTest::newRow("EPS picture") << QStringLiteral("figure.eps") << eps << false;
        QTest::newRow("PostScript named as text")
            << QStringLiteral("notes.txt") << QByteArray("%!PS-Adobe-3.0\nshowpage\n") << false;
        QTest::newRow("addresses named as video")
            << QStringLiteral("clip.mp4") << QByteArray("http://example.com/next.mp4\n") << false;
        QTest::newRow("macro-enabled Word document") << QStringLiteral("letter.docm") << zip << false;
        QTest::newRow("text named as text")
            << QStringLiteral("list.txt") << QByteArray("http://example.com/next.mp4\n") << true;
        QTest::newRow("rich text") << QStringLiteral("letter.rtf") << QByteArray("{\\rtf1\\ansi Hi}\n")
                                   << true;
    }
    void table()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, passive);
        const QString path = m_dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        QCOMPARE(mayOpenWithDefaultProgram(path), passive);
    }

    void onlyRegularFiles()
    {
        const QString text = m_dir.filePath(QStringLiteral("plain.txt"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hello\n");
        file.close();
        const QString link = m_dir.filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(text, link));
        QVERIFY(mayOpenWithDefaultProgram(text));
        QVERIFY(!mayOpenWithDefaultProgram(link));
        QVERIFY(!mayOpenWithDefaultProgram(m_dir.path()));
        QVERIFY(!mayOpenWithDefaultProgram(m_dir.filePath(QStringLiteral("missing.pdf"))));
        QVERIFY(!mayOpenWithDefaultProgram(QString()));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestPassiveFileType)
#include "tst_passivefiletype.moc"
