#include "common/hostilepictures.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorlin::testing;
using namespace quorlin::sample;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLIN_HAS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUORLIN_HAS_ADDRESS_SANITIZER
#define QUORLIN_HAS_ADDRESS_SANITIZER 0
#endif

namespace {

// Runs a program and reports its peak resident memory in kilobytes, as the kernel counted it for
// that one child (wait4); -1 when it could not run or failed. Its standard error goes to `errors`.
// The count starts from this process's own size at fork(), so it is an upper bound.
qint64 peakKilobytesOf(const QStringList &command, const QProcessEnvironment &environment,
                       const QString &errors)
{
    // Everything the child needs is prepared before fork(): it only redirects and executes.
    std::vector<QByteArray> arguments;
    for (const QString &argument : command)
        arguments.push_back(QFile::encodeName(argument));
    std::vector<QByteArray> variables;
    for (const QString &variable : environment.toStringList())
        variables.push_back(variable.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int errorFile =
        ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errorFile < 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errorFile, STDERR_FILENO);
        const int nothing = ::open("/dev/null", O_WRONLY);
        ::dup2(nothing, STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(errorFile);
    if (child < 0)
        return -1;
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    do {
        waited = ::wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

} // namespace

// quorlin-cli exporting a conversation with three 16000 x 16000 HEIC photos of a few kilobytes:
// each is named too large, none is decoded, and the program stays small.
class TestCliPictureMemory : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        const std::optional<QByteArray> heic = oversizedHEIC();
        if (!heic)
            QSKIP("no HEVC encoder for libheif");
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 bob = sms.addHandle(QStringLiteral("+15551234"));
        const qint64 chat = sms.addChat({QStringLiteral("iMessage;-;+15551234"),
                                         QStringLiteral("+15551234"),
                                         QStringLiteral("Bob"),
                                         std::nullopt,
                                         QStringLiteral("iMessage"),
                                         {bob}});
        for (int i = 1; i <= 3; ++i) {
            MessageRow row;
            row.guid = QStringLiteral("m%1").arg(i);
            row.text = QStringLiteral("Photo %1").arg(i);
            row.date = SmsDatabaseBuilder::appleNanoseconds(
                QDateTime(QDate(2025, 3, i), QTime(12, 0), QTimeZone::utc()));
            row.handleId = bob;
            row.cacheHasAttachments = 1;
            row.chatIds = {chat};
            const qint64 id = sms.addMessage(row);
            const QString name = QStringLiteral("IMG_900%1.HEIC").arg(i);
            const QString devicePath = QStringLiteral("Library/SMS/Attachments/9%1/0%1/").arg(i) + name;
            AttachmentRow picture;
            picture.guid = QStringLiteral("big%1").arg(i);
            picture.filename = QStringLiteral("~/") + devicePath;
            picture.mimeType = QStringLiteral("image/heic");
            picture.transferName = name;
            picture.totalBytes = heic->size();
            sms.addAttachment(id, picture);
            snapshot.addFile(QStringLiteral("MediaDomain"), devicePath, *heic);
        }
        snapshot.write();
    }

    void exportsStaySmall_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("document");
        QTest::newRow("pdf") << QStringLiteral("pdf") << QStringLiteral("chat.pdf");
        QTest::newRow("html") << QStringLiteral("html") << QStringLiteral("Bob");
    }
    void exportsStaySmall()
    {
        QFETCH(QString, format);
        QFETCH(QString, document);
        const QString output = m_home.filePath(document);
        const QString errors = m_home.filePath(QStringLiteral("errors-") + format);
        const qint64 peak = peakKilobytesOf({QStringLiteral(QUORLIN_CLI_PATH), QStringLiteral("export"),
                                             m_snapshot, QStringLiteral("1"), QStringLiteral("--format"),
                                             format, QStringLiteral("--output"), output},
                                            environment(), errors);
        QVERIFY2(peak > 0, readFile(errors).constData());
        qInfo("peak resident memory of the %s export: %lld MB", qPrintable(format), peak / 1024);
        // AddressSanitizer's shadow memory and quarantine raise every peak; without the picture
        // limits the export takes gigabytes either way.
        // GCC says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || QUORLIN_HAS_ADDRESS_SANITIZER
        const qint64 limitMB = 1024;
#else
        const qint64 limitMB = 300;
#endif
        QVERIFY2(peak < limitMB * 1024, qPrintable(QStringLiteral("%1 MB").arg(peak / 1024)));

        QString written;
        if (format == QLatin1String("pdf")) {
            QProcess text;
            text.start(QStringLiteral("pdftotext"), {output, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(60000));
            written = QString::fromUtf8(text.readAllStandardOutput());
        } else {
            written = QString::fromUtf8(readFile(output + QStringLiteral("/chat.html")));
        }
        for (int i = 1; i <= 3; ++i)
            QVERIFY2(written.contains(QStringLiteral("IMG_900%1.HEIC (picture too large)").arg(i)),
                     qPrintable(written));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliPictureMemory)
#include "tst_clipicturememory.moc"
