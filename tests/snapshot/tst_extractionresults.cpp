#include "common/testregistration.h"
#include "common/waitfortask.h"
#include "snapshot/attachmentextraction.h"

#include <QCoroFuture>
#include <QTest>
#include <QtConcurrent>

using namespace quorlin;

namespace {

ExtractedAttachment outcome(int message)
{
    return ExtractedAttachment{message, 0, QStringLiteral("/copies/%1.jpeg").arg(message)};
}

// Takes everything a run delivers the way the conversation view does, counting its wake-ups.
QCoro::Task<QList<int>> receiveAll(std::shared_ptr<ExtractionResults> results, int *wakeUps)
{
    QList<int> messages;
    for (;;) {
        QFuture<void> ready = results->whenReady();
        co_await ready;
        ++*wakeUps;
        const bool finished = results->isFinished();
        for (const ExtractedAttachment &result : results->take())
            messages.append(result.messageIndex);
        if (finished)
            co_return messages;
    }
}

} // namespace

// The hand-over between the copies and the view: every outcome arrives once, in order, and a
// waiting receiver is woken once per wait however many outcomes cross.
class TestExtractionResults : public QObject {
    Q_OBJECT

private slots:
    void aWaitEndsAtOnceWhenSomethingIsThere()
    {
        ExtractionResults results;
        QFuture<void> empty = results.whenReady();
        QVERIFY(!empty.isFinished());
        results.add(outcome(1));
        QVERIFY(empty.isFinished()); // the outcome woke the waiting receiver
        QVERIFY(results.whenReady().isFinished());
        QCOMPARE(results.take().size(), 1);
        QVERIFY(!results.whenReady().isFinished());
        results.finish();
        QVERIFY(results.whenReady().isFinished()); // the end wakes too, with nothing to take
        QVERIFY(results.take().isEmpty());
        QVERIFY(results.isFinished());
    }

    void manyCopiesCrossingOneWaitAreAllTaken()
    {
        auto results = std::make_shared<ExtractionResults>();
        int wakeUps = 0;
        QCoro::Task<QList<int>> receiving = receiveAll(results, &wakeUps);
        // Four copies at once, as the extraction runs them, then the end of the run.
        QtConcurrent::blockingMap(QList<int>{0, 1, 2, 3}, [results](int worker) {
            for (int i = 0; i < 250; ++i)
                results->add(outcome(worker * 250 + i));
        });
        results->finish();
        QList<int> received = waitForTask(std::move(receiving));
        QCOMPARE(received.size(), 1000);
        std::sort(received.begin(), received.end());
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(received[i], i);
        QVERIFY(wakeUps >= 1 && wakeUps <= 1001);
    }

    void cancellingIsSeenByTheCopies()
    {
        ExtractionResults results;
        QVERIFY(!results.isCancelled());
        results.cancel();
        QVERIFY(results.isCancelled());
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestExtractionResults)
#include "tst_extractionresults.moc"
