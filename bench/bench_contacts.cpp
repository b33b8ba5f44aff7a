// Times the conversation list of a large generated sms.db with and without naming its handles from
// a 5,000-person address book, and prints how much the names add.
#include "gen/addressbookgenerator.h"
#include "gen/smsdbgenerator.h"
#include "gen/timereporter.h"

#include "reader/addressbook.h"
#include "reader/contactmatcher.h"
#include "reader/contactnaming.h"
#include "reader/smsreaderservice.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace quorlin;

namespace {

// All three paths are filled in by main before the benchmarks run, and all point into one
// temporary folder.
QString databasePath;
QString bookPath;
QString imagesPath;

void BM_ChatList(benchmark::State &state)
{
    for (auto _ : state) {
        // A new reader each iteration, so every timed run builds the list from the start.
        const SMSReaderService reader(databasePath);
        const QList<ChatSummary> summaries = reader.fetchChatSummaries();
        benchmark::DoNotOptimize(summaries.constData());
    }
}

void BM_ChatListWithNames(benchmark::State &state)
{
    qsizetype named = 0;
    for (auto _ : state) {
        const SMSReaderService reader(databasePath);
        QList<ChatSummary> summaries = reader.fetchChatSummaries();
        // The address book is read inside the loop, so reading it, matching and naming all count
        // in the time set against BM_ChatList.
        ContactNaming::fromPeople(AddressBook::read(bookPath, imagesPath), reader).name(summaries);
        // Counts the conversations that got at least one contact; the counter keeps the last
        // iteration's figure.
        named = std::count_if(summaries.cbegin(), summaries.cend(),
                              [](const ChatSummary &summary) { return !summary.contacts.isEmpty(); });
        benchmark::DoNotOptimize(summaries.constData());
    }
    state.counters["named chats"] = double(named);
}

// The names on their own, a steadier figure than the difference of two larger times.
void BM_NamesAlone(benchmark::State &state)
{
    // The reader is made once, outside the loop; reading the address book, building the matcher
    // and fetching the handle countries are what is timed.
    const SMSReaderService reader(databasePath);
    for (auto _ : state) {
        const ContactMatcher matcher(AddressBook::read(bookPath, imagesPath), QStringLiteral("US"));
        const QHash<QString, Contact> contacts = matcher.matchAll(reader.fetchHandleCountries());
        benchmark::DoNotOptimize(contacts.size());
    }
}

// Five fixed iterations give run names ending in "/iterations:5", which main reads back.
BENCHMARK(BM_ChatList)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChatListWithNames)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NamesAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    databasePath = folder.filePath(QStringLiteral("sms.db"));
    bookPath = folder.filePath(QStringLiteral("AddressBook.sqlitedb"));
    imagesPath = folder.filePath(QStringLiteral("AddressBookImages.sqlitedb"));
    std::printf("Generating sms.db (2,000 chats, 300,000 messages) and an address book of 5,000 people...\n");
    bench::generateSmsDatabase(databasePath);
    bench::generateAddressBook().writeTo(bookPath, imagesPath);

    quorlin::bench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double without = reporter.times["BM_ChatList/iterations:5"];
    const double with = reporter.times["BM_ChatListWithNames/iterations:5"];
    const double names = reporter.times["BM_NamesAlone/iterations:5"];
    if (without > 0 && with > 0) {
        // Names add the relative difference: 100 ms without and 108 ms with gives 8.0%, held to at
        // most 10%.
        std::printf("conversation list %.1f ms, with names %.1f ms, names add %.1f%% (target <= 10%%)\n",
                    without, with, 100.0 * (with - without) / without);
        // The names-alone time as a share of the plain list: 5 ms over 100 ms prints 5.0%.
        std::printf("names alone %.1f ms, %.1f%% of the list\n", names, 100.0 * names / without);
    }
    benchmark::Shutdown();
    return 0;
}
