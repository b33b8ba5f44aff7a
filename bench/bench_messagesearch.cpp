// The search over every conversation on a generated 300,000-message sms.db: building its index
// against reading every body once, a warm query's first page against a scan with instr() over the
// index's stored texts, and the index's size against the database's.
#include "gen/smsdbgenerator.h"
#include "gen/timereporter.h"

#include "reader/messagebody.h"
#include "reader/smsreaderservice.h"
#include "snapshot/messageindex.h"
#include "support/sqlitedatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

using namespace quorlin;

namespace {

QString g_database;
std::unique_ptr<MessageIndex> g_index;
qint64 g_rows = 0;     // message rows read by a build
qint64 g_messages = 0; // of which messages indexed (tapbacks are not)
// A word the generator never writes, put into about 50 messages.
const QString rareWord = QStringLiteral("zanzibarite");
constexpr int pageSize = 50;

void plantRareWord(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::Mode::readWriteCreate);
    db.execute(QStringLiteral("UPDATE message SET text = text || ' ") + rareWord +
               QStringLiteral("' WHERE ROWID IN (SELECT ROWID FROM message WHERE text IS NOT NULL "
                              "AND IFNULL(associated_message_type, 0) = 0 AND ROWID % 4000 = 17 LIMIT 50)"));
    std::printf("\"%s\" written into %d messages\n", qPrintable(rareWord), sqlite3_changes(db.handle()));
}

// The baseline of a build: every row read and every body decoded once, nothing written.
void BM_ReadAllBodies(benchmark::State &state)
{
    qint64 rows = 0;
    for (auto _ : state) {
        const SMSReaderService reader(g_database);
        rows = 0;
        reader.forEachSearchRow([&rows](SMSReaderService::SearchRow &row) {
            benchmark::DoNotOptimize(bodyText(row.text, row.attributedBody).size());
            ++rows;
            return true;
        });
    }
    state.counters["messages"] = double(rows);
    g_messages = rows;
}

void BM_BuildIndex(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        g_index.reset();
        QFile::remove(g_database + QStringLiteral("-search"));
        g_index = std::make_unique<MessageIndex>(g_database);
        state.ResumeTiming();
        g_index->ensureBuilt([](qint64 done, qint64) { g_rows = done; });
    }
    state.counters["rows"] = double(g_rows);
}

void BM_QueryFirstPage(benchmark::State &state)
{
    qsizetype found = 0;
    for (auto _ : state) {
        const MessageIndex::Page page = g_index->search(rareWord, pageSize);
        found = page.messages.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// The same page by reading every stored text with instr(), as an index-less search would.
void BM_InstrScan(benchmark::State &state)
{
    SqliteDatabase db(g_index->path(), SqliteDatabase::Mode::readOnly);
    qint64 found = 0;
    for (auto _ : state) {
        SqliteStatement rows = db.prepare(
            QStringLiteral("SELECT rowid, body FROM message WHERE instr(body, ?) > 0 OR instr(extra, ?) > 0 "
                           "ORDER BY date DESC, rowid DESC LIMIT ?"));
        rows.bindAll({rareWord, rareWord, pageSize});
        found = 0;
        while (rows.next())
            ++found;
    }
    state.counters["found"] = double(found);
}

BENCHMARK(BM_ReadAllBodies)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_QueryFirstPage)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_InstrScan)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    g_database = folder.filePath(QStringLiteral("sms.db"));
    std::printf("Generating sms.db (2,000 chats, 300,000 messages, 20,000 attachments)...\n");
    bench::generateSmsDatabase(g_database);
    plantRareWord(g_database);

    bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double readMs = reporter.times["BM_ReadAllBodies/iterations:3"];
    const double buildMs = reporter.times["BM_BuildIndex/iterations:2"];
    const double queryMs = reporter.times["BM_QueryFirstPage/iterations:200"] / 1000.0;
    const double scanMs = reporter.times["BM_InstrScan/iterations:10"];
    if (buildMs > 0 && readMs > 0) {
        std::printf(
            "index build: %.0f ms for %lld message rows, of which %lld messages (the rest tapbacks)\n",
            buildMs, static_cast<long long>(g_rows), static_cast<long long>(g_messages));
        std::printf("index build rate in messages/s: %.0f (target > 50000)\n",
                    double(g_messages) / (buildMs / 1000.0));
        std::printf("index build over reading every body once (%.0f ms): %.2f\n", readMs, buildMs / readMs);
    }
    if (queryMs > 0 && scanMs > 0)
        std::printf(
            "warm query's first page (%.3f ms) over an instr() scan (%.1f ms): %.4f (target < 0.05)\n",
            queryMs, scanMs, queryMs / scanMs);
    if (g_index) {
        const double databaseMB = double(QFileInfo(g_database).size()) / 1e6;
        const double indexMB = double(QFileInfo(g_index->path()).size()) / 1e6;
        std::printf("index size (%.1f MB) over the database's (%.1f MB): %.2f\n", indexMB, databaseMB,
                    indexMB / databaseMB);
    }
    g_index.reset();
    benchmark::Shutdown();
    return 0;
}
