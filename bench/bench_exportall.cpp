// Exporting every conversation of a generated 2,000-conversation snapshot (300,000 messages), then
// exporting it again into the same folder with nothing changed. The second run compares only cheap
// change marks of the conversations with the folder's record, so it should take at most 5 % of the
// first; the program prints the ratio of the two, both measured in this run.
#include "gen/smsdbgenerator.h"
#include "gen/timereporter.h"

#include "sample/snapshotbuilder.h"
#include "snapshot/exportall.h"
#include "snapshot/snapshotsession.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quorlin;

namespace {

QString snapshotFolder;
QString scratchFolder;
int folderNumber = 0;

ExportSummary exportInto(const QString &folder)
{
    ExportAllSettings settings;
    settings.format = ExportFormat::csv;
    settings.folder = folder;
    settings.names = ContactNames::off;
    // A new session each time, as each run of the command opens the snapshot anew.
    ExportAllRun run(SnapshotSession::openFolder(snapshotFolder), settings);
    return run.run();
}

void BM_FirstExport(benchmark::State &state)
{
    int conversations = 0;
    for (auto _ : state) {
        const QString folder = QDir(scratchFolder).filePath(QStringLiteral("first-%1").arg(++folderNumber));
        conversations = exportInto(folder).conversations;
    }
    state.counters["conversations"] = conversations;
}

void BM_UnchangedSecondExport(benchmark::State &state)
{
    const QString folder = QDir(scratchFolder).filePath(QStringLiteral("second"));
    (void)exportInto(folder);
    int unchanged = 0;
    for (auto _ : state)
        unchanged = exportInto(folder).unchanged;
    state.counters["unchanged"] = unchanged;
}

// The conversation list, for comparison: an unchanged run compares cheaper marks and skips it.
void BM_ConversationList(benchmark::State &state)
{
    for (auto _ : state) {
        auto session = SnapshotSession::openFolder(snapshotFolder);
        benchmark::DoNotOptimize(session->chatSummaries(ContactNames::off).size());
    }
}

BENCHMARK(BM_ConversationList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstExport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UnchangedSecondExport)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    scratchFolder = home.filePath(QStringLiteral("exports"));

    std::printf("Generating a snapshot (2,000 chats, 300,000 messages)...\n");
    const QString database = home.filePath(QStringLiteral("sms.db"));
    bench::SmsDbShape shape;
    // The attachments' files would not be in the snapshot; every export would only count them missing.
    shape.attachments = 0;
    bench::generateSmsDatabase(database, shape);
    QFile file(database);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    snapshotFolder = home.filePath(QStringLiteral("snapshot"));
    sample::SnapshotBuilder snapshot(snapshotFolder);
    snapshot.setIncludeSmsDatabase(false);
    snapshot.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), file.readAll());
    snapshot.write();

    bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double first = reporter.times["BM_FirstExport/iterations:2"];
    const double second = reporter.times["BM_UnchangedSecondExport/iterations:5"];
    const double list = reporter.times["BM_ConversationList/iterations:5"];
    if (first > 0 && second > 0) {
        std::printf("wall: unchanged second run %.1f ms, first run %.1f ms, ratio %.3f (target < 0.05)\n",
                    second, first, second / first);
    }
    // What an unchanged run cannot avoid: reading the conversation list.
    if (list > 0)
        std::printf("wall: reading the conversation list %.1f ms\n", list);
    benchmark::Shutdown();
    return 0;
}
