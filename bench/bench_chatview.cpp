// The conversation view on one long conversation (100k messages, 10k attachments): building the
// message list against reading the messages, searching and re-filtering against a plain
// lower-cased indexOf loop over the same texts, the model's memory against the conversation's,
// and the time until the messages show on a first and a second open.
#include "gen/conversationgenerator.h"

#include "app/chatdetailviewmodel.h"
#include "app/messagelistmodel.h"
#include "common/waitfortask.h"
#include "snapshot/conversationreading.h"
#include "support/supportfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorlin;

namespace {

const QString query = QStringLiteral("UsUaL");

ChatSummary g_summary;
BackupInfo g_backup;

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// CPU time of this thread: the machine may be shared, and waiting is not work. Used for the work
// that runs on the calling thread alone.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

size_t heapBytesInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// The baseline the search is held to: every text lower-cased, the query counted plainly.
qsizetype plainSearchLoop(const QList<Message> &messages, const QString &lowerQuery)
{
    qsizetype matches = 0;
    for (const Message &message : messages) {
        const QString lowered = message.message.toLower();
        for (qsizetype at = lowered.indexOf(lowerQuery); at >= 0;
             at = lowered.indexOf(lowerQuery, at + lowerQuery.size()))
            ++matches;
    }
    return matches;
}

// A view state that shows an already read conversation, without copying attachments.
void show(ChatDetailViewModel &model, const Chat &chat)
{
    model.setConversationReader([chat](const ChatSummary &, const BackupInfo &) {
        return ReadConversation{chat, {}};
    });
    waitForTask(model.loadTask(g_backup, g_summary));
}

void buildModelAgainstReading(benchmark::State &state)
{
    double readMs = 0;
    double buildMs = 0;
    double heapChat = 0;
    double heapModel = 0;
    double heapModelShown = 0;
    for (auto _ : state) {
        const size_t before = heapBytesInUse();
        double start = threadCpuMs();
        std::optional<ReadConversation> read = readConversation(g_summary, g_backup);
        readMs += threadCpuMs() - start;
        read->manifest.reset();
        const size_t withChat = heapBytesInUse();

        MessageListModel model;
        start = threadCpuMs();
        model.setChat(&read->chat);
        buildMs += threadCpuMs() - start;
        const size_t withModel = heapBytesInUse();
        // Every row asked for every role once, as a full scroll through the list would.
        const QList<int> roles = model.roleNames().keys();
        for (int row = 0; row < model.rowCount(); ++row)
            for (int role : roles)
                benchmark::DoNotOptimize(model.data(model.index(row), role));
        const size_t afterScroll = heapBytesInUse();

        heapChat += double(withChat - before);
        heapModel += double(withModel - withChat);
        heapModelShown += double(afterScroll - withChat);
    }
    const double n = double(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["build_model_ms"] = buildMs / n;
    state.counters["build_over_read"] = buildMs / readMs; // target: at most 0.25
    state.counters["chat_MB"] = heapChat / n / 1e6;
    state.counters["model_MB"] = heapModel / n / 1e6;
    state.counters["model_over_chat"] = heapModel / heapChat; // target: under 1.5
    state.counters["model_after_full_scroll_over_chat"] = heapModelShown / heapChat;
}

void searchAgainstPlainLoop(benchmark::State &state)
{
    const Chat chat = readConversation(g_summary, g_backup).chat;
    ChatDetailViewModel model;
    show(model, chat);
    const QString lowerQuery = query.toLower();
    double loopMs = 0;
    double searchMs = 0;
    double rangeMs = 0;
    qsizetype loopMatches = 0;
    int results = 0;
    const QDateTime middle = model.dateFilter()->defaultFrom().addMSecs(
        model.dateFilter()->defaultFrom().msecsTo(model.dateFilter()->defaultTo()) / 2);
    for (auto _ : state) {
        double start = threadCpuMs();
        loopMatches = plainSearchLoop(chat.items, lowerQuery);
        loopMs += threadCpuMs() - start;

        model.search()->clear();
        start = threadCpuMs();
        model.search()->search(query);
        searchMs += threadCpuMs() - start;
        results = model.search()->resultCount();

        // Narrowing to the second half and widening again, each a re-filter and a re-search.
        start = threadCpuMs();
        model.dateFilter()->setRange(middle, model.dateFilter()->defaultTo());
        model.dateFilter()->reset();
        rangeMs += (threadCpuMs() - start) / 2;
    }
    const double n = double(state.iterations());
    state.counters["plain_loop_ms"] = loopMs / n;
    state.counters["performSearch_ms"] = searchMs / n;
    state.counters["search_over_loop"] = searchMs / loopMs; // target: at most 2
    state.counters["date_range_change_ms"] = rangeMs / n;
    state.counters["range_change_over_loop"] = rangeMs / loopMs; // target: at most 3
    state.counters["results"] = results;
    state.counters["loop_matches"] = double(loopMatches);
}

// Time until the messages show (isLoading false), with an empty extraction folder and again with
// every copy in place; and until the background copies finish.
void firstAndSecondOpen(benchmark::State &state)
{
    double firstMs = 0;
    double secondMs = 0;
    double firstCopiedMs = 0;
    double assembleMs = 0;
    for (auto _ : state) {
        // The baseline in the same clock: reading and assembling the conversation alone.
        QElapsedTimer reading;
        reading.start();
        benchmark::DoNotOptimize(readConversation(g_summary, g_backup));
        assembleMs += elapsedMs(reading);

        QDir(extractionFolder()).removeRecursively();
        for (int open = 0; open < 2; ++open) {
            ChatDetailViewModel model;
            QElapsedTimer timer;
            timer.start();
            waitForTask(model.loadTask(g_backup, g_summary));
            (open == 0 ? firstMs : secondMs) += elapsedMs(timer);
            waitForTask(model.filteredChatWhenExtracted());
            if (open == 0)
                firstCopiedMs += elapsedMs(timer);
        }
    }
    const double n = double(state.iterations());
    state.counters["first_open_shown_ms"] = firstMs / n;
    state.counters["second_open_shown_ms"] = secondMs / n;
    state.counters["first_over_second"] = firstMs / secondMs; // target: at most 1.5
    state.counters["first_open_all_copied_ms"] = firstCopiedMs / n;
    state.counters["assemble_ms"] = assembleMs / n;
    state.counters["first_shown_over_assemble"] = firstMs / assembleMs; // target: at most 1.3
    state.counters["second_shown_over_assemble"] = secondMs / assembleMs;
}

BENCHMARK(buildModelAgainstReading)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(searchAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(firstAndSecondOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    const QString snapshot = root.filePath(QStringLiteral("snapshot"));

    // Written by a child process so that the generator's memory stays out of this process.
    const pid_t child = fork();
    if (child == 0) {
        bench::generateConversation(snapshot);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    g_summary.id = 1;
    g_summary.chatIds = {1};
    g_summary.guid = QStringLiteral("iMessage;-;+15550100");
    g_summary.chatIdentifier = QStringLiteral("+15550100");
    g_backup.location = snapshot;
    g_backup.deviceName = QStringLiteral("Bench iPhone");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
