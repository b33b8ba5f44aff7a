/*
 * Checks that the video helpers accept a file only when its own content is a playable QuickTime or
 * MP4 movie, whatever its name. Playlists, concat lists, text, empty files and protocol-style
 * paths that could make FFmpeg open other files are refused. Each impostor is written to a
 * temporary directory and given to both the playability check and the poster extractor, and both
 * must refuse it.
 */
#include "export/restrictedmedia.h"
#include "export/videoposter.h"
#include "common/testregistration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;

// Attachments posing as videos must not make FFmpeg read anything but the file itself.
class TestRestrictedMedia : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A real sample movie from the resource tree, found relative to the QUORLIN_FAKES_DIR macro.
    const QString m_movie = QStringLiteral(QUORLIN_FAKES_DIR "/../../resources/sample/IMG_0731.mp4");

    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        // qFatal aborts the whole run, since no test here can work without its fixture.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        file.write(bytes);
        return file.fileName();
    }

private slots:
    void realMovieIsPlayable()
    {
        QVERIFY(QFile::exists(m_movie));
        QVERIFY(isPlayableQuickTimeVideo(m_movie));
        QVERIFY(!videoPoster(m_movie).isNull());
        // The extension does not matter, only the content.
        const QString renamed = m_dir.filePath(QStringLiteral("clip.bin"));
        QVERIFY(QFile::copy(m_movie, renamed));
        QVERIFY(isPlayableQuickTimeVideo(renamed));
    }

    void impostorsAreRefused_data()
    {
        // The absolute path of a real movie makes each list point at something FFmpeg could play,
        // so a refusal has to come from the list file itself.
        const QString movie = QFileInfo(m_movie).absoluteFilePath();
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("HLS playlist of another local movie")
            << QStringLiteral("playlist.mov")
            << ("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" +
                QFile::encodeName(movie) + "\n#EXT-X-ENDLIST\n");
        QTest::newRow("concat list") << QStringLiteral("list.mp4")
                                     << ("ffconcat version 1.0\nfile '" + QFile::encodeName(movie) + "'\n");
        QTest::newRow("text") << QStringLiteral("note.mov") << QByteArray("just words, not a movie");
        // A zero-byte file has to be refused too.
        QTest::newRow("empty") << QStringLiteral("empty.mov") << QByteArray();
    }
    void impostorsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = write(name, bytes);
        QVERIFY(!isPlayableQuickTimeVideo(path));
        QVERIFY(videoPoster(path).isNull());
    }

    void protocolNamesAreFileNames()
    {
        // A file literally named like an FFmpeg protocol URL is read as that file, nothing else.
        QDir(m_dir.path()).mkpath(QStringLiteral("concat:x"));
        // No file exists at this path; the check must not treat the prefix as FFmpeg's concat
        // protocol and open the movie named after it.
        QVERIFY(!isPlayableQuickTimeVideo(QStringLiteral("concat:") + m_movie));
        // A path to a file that does not exist is reported as not playable.
        QVERIFY(!isPlayableQuickTimeVideo(m_dir.filePath(QStringLiteral("missing.mp4"))));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestRestrictedMedia)
#include "tst_restrictedmedia.moc"
