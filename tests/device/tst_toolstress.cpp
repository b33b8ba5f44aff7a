#include "device/fakedevicetools.h"
#include "device/tooloutcome.h"
#include "common/testregistration.h"

#include "device/mobiledeviceerror.h"
#include "device/toolrunner.h"

#include <QCoroFuture>
#include <QDir>
#include <QMutex>
#include <QTest>

#include <sys/wait.h>

using namespace quorlin;
using namespace std::chrono_literals;

namespace {

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Children of this process that have ended but were never collected.
int zombieChildren()
{
    int zombies = 0;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self.toLatin1())
            ++zombies;
    }
    return zombies;
}

} // namespace

// Many short tool runs in a row, streamed and captured, with cancels among them: no thread per run,
// no process left uncollected, no line lost.
class TestToolStress : public QObject {
    Q_OBJECT

private slots:
    void fiveHundredRuns()
    {
        FakeDeviceTools tools;
        // Four lines: plain text, a line with bytes that are not UTF-8, an empty line and a last
        // line without a line feed. A run told to hang waits for its cancel.
        const QString script = tools.path(QStringLiteral("stand-in"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n"
                       "[ \"$1\" = hang ] && exec sleep 600\n"
                       "printf 'line one %s\\n' \"$1\"\n"
                       "printf 'bad \\377 byte\\n\\n'\n"
                       "printf 'last %s' \"$1\"\n");
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);

        ToolRunner runner(tools.folder());
        runner.setKillDelay(100ms);
        // The first run starts the device thread; the count is taken after it.
        QCOMPARE(awaitOutcome(runner.run(QStringLiteral("stand-in"), {QStringLiteral("0")})).value,
                 QStringLiteral("line one 0\nbad \uFFFD byte\n\nlast 0"));
        const int threadsBefore = threadCount();

        int streamed = 0;
        int captured = 0;
        int cancelled = 0;
        for (int index = 1; index <= 500; ++index) {
            const QString tag = QString::number(index);
            if (index % 25 == 0) {
                ToolRunner::Run run = runner.start(QStringLiteral("stand-in"), {QStringLiteral("hang")});
                PendingOutcome pending(awaitFuture(run.result()));
                run.cancel();
                QVERIFY(pending.waitForFinished(20000));
                QCOMPARE(pending.result().kind, MobileDeviceError::Kind::backupCancelled);
                ++cancelled;
            } else if (index % 2 == 0) {
                QStringList lines;
                const ToolOutcome outcome = awaitOutcome(runner.run(
                    QStringLiteral("stand-in"), {tag}, [&lines](const QString &line) { lines.append(line); }));
                QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
                QCOMPARE(lines, (QStringList{QStringLiteral("line one ") + tag, QStringLiteral("bad \uFFFD byte"),
                                             QString(), QStringLiteral("last ") + tag}));
                ++streamed;
            } else {
                const ToolOutcome outcome = awaitOutcome(runner.run(QStringLiteral("stand-in"), {tag}));
                QCOMPARE(outcome.value,
                         QStringLiteral("line one %1\nbad \uFFFD byte\n\nlast %1").arg(tag));
                ++captured;
            }
        }
        QCOMPARE(streamed + captured + cancelled, 500);
        QCOMPARE(threadCount(), threadsBefore);
        QTRY_COMPARE(zombieChildren(), 0);
    }

private:
    static QCoro::Task<QString> awaitFuture(QFuture<QString> future) { co_return co_await future; }
};

QUORLIN_TEST_GUILESS_MAIN(TestToolStress)
#include "tst_toolstress.moc"
