// Times the conversation list on a large generated sms.db next to what SQLite alone needs for the
// same statements, and prints the ratio between the two.
#include "gen/smsdbgenerator.h"
#include "gen/timereporter.h"

#include "reader/chatliststatements.h"
#include "reader/smsreaderservice.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace quorlin;

namespace {

// Set once in main before any benchmark runs; both benchmarks open the database by this path.
QString databasePath;

// The reader's own statements, so that both sides of the ratio run exactly the same SQL.
const std::string summarySql = chatliststatements::summary().toStdString();
const std::string attachmentCountSql = chatliststatements::attachmentCounts().toStdString();
// Each per-conversation statement comes in two parts, so that a run of placeholders, one per chat
// id of a group, can go between the start and the end.
const std::string participantsSql = chatliststatements::participantsStart().toStdString();
const std::string participantsEnd = chatliststatements::participantsEnd().toStdString();
const std::string previewSql = chatliststatements::previewStart().toStdString();
const std::string previewEnd = chatliststatements::previewEnd().toStdString();

// The merged chat id lists, as the reader forms them, worked out once before timing.
std::vector<std::vector<sqlite3_int64>> groupsOf(sqlite3 *db)
{
    // Groups keep the order in which their key is first seen in the summary rows; indexOfKey maps
    // each key to its position in groups.
    std::vector<std::vector<sqlite3_int64>> groups;
    std::map<std::string, size_t> indexOfKey;
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, summarySql.c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto *room = reinterpret_cast<const char *>(sqlite3_column_text(statement, 4));
        const auto *identifier = reinterpret_cast<const char *>(sqlite3_column_text(statement, 2));
        // Chats that share a non-empty room merge into one group, otherwise they merge by
        // identifier: a room "abc" gives the key "room:abc", while no room and the identifier
        // "+1555" give "id:+1555". A null identifier becomes "id:", so all such chats land in one
        // group.
        const std::string key =
            room && *room ? "room:" + std::string(room) : "id:" + std::string(identifier ? identifier : "");
        auto found = indexOfKey.find(key);
        if (found == indexOfKey.end()) {
            found = indexOfKey.emplace(key, groups.size()).first;
            groups.emplace_back();
        }
        // Column 0 is the chat id added to its group, so a group of two merged chats ends up
        // holding two ids.
        groups[found->second].push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    return groups;
}

// Reads every column of the current row in its stored type, without converting or copying it.
void readColumns(sqlite3_stmt *statement)
{
    // Only the stored type is read, so this side pays for no type conversion; NULL and floating
    // point columns reach the default case and are not read at all.
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, column));
            break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(statement, column));
            break;
        case SQLITE_BLOB:
            benchmark::DoNotOptimize(sqlite3_column_blob(statement, column));
            benchmark::DoNotOptimize(sqlite3_column_bytes(statement, column));
            break;
        default:
            break;
        }
    }
}

// Binds the ids to parameters 1 to n in order, so the SQL must hold exactly one placeholder per
// id; with oneRow it stops after the first row, which is how the preview is read.
void drain(sqlite3 *db, const std::string &sql, const std::vector<sqlite3_int64> &ids, bool oneRow)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement, nullptr);
    for (size_t i = 0; i < ids.size(); ++i)
        sqlite3_bind_int64(statement, int(i) + 1, ids[i]);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        readColumns(statement);
        if (oneRow)
            break;
    }
    sqlite3_finalize(statement);
}

void runAll(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        readColumns(statement);
    }
    sqlite3_finalize(statement);
}

// Builds the comma-separated list that goes between a statement's start and end: 3 gives "?,?,?",
// and 0 gives an empty string.
std::string placeholders(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ",?";
    return text;
}

// The groups are worked out on a separate connection before the timed loop, so only the list
// statements themselves are timed.
void BM_SqliteBaseline(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const auto groups = groupsOf(db);
    sqlite3_close(db);
    for (auto _ : state) {
        // A fresh connection each time, set up as the reader sets up its own: a list is read once
        // per opened snapshot, so SQLite's page cache starts cold.
        sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Makes SQLite read the schema now, on this new connection, inside the timed span.
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size = -131072", nullptr, nullptr, nullptr);
        // One read transaction around every statement, so all of them read the same snapshot and
        // the read lock is taken once.
        sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        runAll(db, summarySql.c_str());
        runAll(db, attachmentCountSql.c_str());
        // Each group's participant and preview statements are prepared anew with as many
        // placeholders as the group has ids, so preparing them counts in the time.
        for (const auto &ids : groups) {
            const std::string marks = placeholders(ids.size());
            drain(db, participantsSql + marks + participantsEnd, ids, false);
            drain(db, previewSql + marks + previewEnd, ids, true);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Reported next to the conversation count of the other benchmark, so the two sides can be
    // checked against each other.
    state.counters["conversations"] = double(groups.size());
}

void BM_FetchChatSummaries(benchmark::State &state)
{
    qsizetype count = 0;
    for (auto _ : state) {
        // A new reader each iteration, so every run pays for constructing it, as the baseline pays
        // for its fresh connection.
        const quorlin::SMSReaderService reader(databasePath);
        const QList<quorlin::ChatSummary> summaries = reader.fetchChatSummaries();
        // Only the last iteration's count is kept for the counter.
        count = summaries.size();
        benchmark::DoNotOptimize(summaries.constData());
    }
    state.counters["conversations"] = double(count);
}

// A fixed iteration count makes the benchmark library name these runs with the suffix
// "/iterations:5", which main looks up below.
BENCHMARK(BM_SqliteBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FetchChatSummaries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    databasePath = folder.filePath(QStringLiteral("sms.db"));
    std::printf("Generating sms.db (2,000 chats, 300,000 messages, 20,000 attachments)...\n");
    // Generated before any benchmark runs, so the generation is never timed; the temporary folder
    // and the database in it go away when main returns.
    quorlin::bench::generateSmsDatabase(databasePath);

    quorlin::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string baselineName = "BM_SqliteBaseline/iterations:5";
    const std::string readerName = "BM_FetchChatSummaries/iterations:5";
    // Wall times of the two runs: 120 ms for the reader over 100 ms for SQLite alone prints a
    // ratio of 1.20, inside the target of under 1.5.
    const double baseline = reporter.times[baselineName];
    const double reader = reporter.times[readerName];
    if (baseline > 0 && reader > 0) {
        std::printf("wall: fetchChatSummaries %.1f ms, SQLite alone %.1f ms, ratio %.2f (target < 1.5)\n",
                    reader, baseline, reader / baseline);
        std::printf("cpu:  fetchChatSummaries %.1f ms, SQLite alone %.1f ms, ratio %.2f\n",
                    reporter.cpuTimes[readerName], reporter.cpuTimes[baselineName],
                    reporter.cpuTimes[readerName] / reporter.cpuTimes[baselineName]);
    }
    benchmark::Shutdown();
    return 0;
}
