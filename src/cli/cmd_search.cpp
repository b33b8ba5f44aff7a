#include "command.h"
#include "contactnamesoption.h"
#include "output.h"
#include "snapshotpassword.h"

#include "reader/smsreaderservice.h"
#include "snapshot/snapshotsession.h"
#include "support/quorlinerror.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <unistd.h>

namespace quorlin::cli {

namespace {

constexpr int defaultLimit = 100;

QJsonObject hitToJson(const MessageHit &hit)
{
    QJsonArray matches;
    for (const TextRange &range : hit.message.snippet.matches)
        matches.append(
            QJsonObject{{QStringLiteral("start"), range.start}, {QStringLiteral("length"), range.length}});
    return QJsonObject{{QStringLiteral("date"), jsonDate(hit.message.date())},
                       {QStringLiteral("conversation"), hit.chatTitle},
                       {QStringLiteral("sender"), hit.sender},
                       {QStringLiteral("snippet"), hit.message.snippet.text},
                       {QStringLiteral("matches"), matches},
                       {QStringLiteral("chatId"), hit.chatId},
                       {QStringLiteral("guid"), hit.message.guid}};
}

void printHit(const MessageHit &hit)
{
    const auto [date, time] = SMSReaderService::formatDateAndTime(hit.message.date());
    const QString head = QStringLiteral("[%1 %2] %3 — %4: ")
                             .arg(date.value_or(QStringLiteral("-")), time.value_or(QStringLiteral("-")),
                                  hit.chatTitle, hit.sender);
    QList<TextRange> marks;
    for (const TextRange &range : hit.message.snippet.matches)
        marks.append(TextRange{range.start + head.size(), range.length});
    printOutMarked(head + hit.message.snippet.text, marks);
}

int runSearch(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds the messages of every conversation of a snapshot that hold a text, newest first. "
        "The text is one piece, found whatever its letter case, as the conversation search "
        "finds it; double quotes around it are dropped. The first search of a snapshot "
        "builds its index in the cache."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("SNAPSHOT_FOLDER"),
                                 QStringLiteral("The backup snapshot folder."));
    parser.addPositionalArgument(QStringLiteral("QUERY"), QStringLiteral("The text to find."));
    const QCommandLineOption limitOption(
        QStringLiteral("limit"),
        QStringLiteral("Print at most N messages (%1 unless given).").arg(defaultLimit), QStringLiteral("N"));
    parser.addOption(limitOption);
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print one JSON list."));
    parser.addOption(jsonOption);
    const QCommandLineOption passwordOption = passwordStdinOption();
    parser.addOption(passwordOption);
    if (const auto status = parseArguments(parser, arguments))
        return *status;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        printError(QStringLiteral(
            "Usage: quorlin-cli search SNAPSHOT_FOLDER QUERY [--limit N] [--json] [--password-stdin]"));
        return 2;
    }
    int limit = defaultLimit;
    if (parser.isSet(limitOption)) {
        bool isNumber = false;
        limit = parser.value(limitOption).toInt(&isNumber);
        if (!isNumber || limit < 1) {
            printError(QStringLiteral("--limit must be a whole number of 1 or more, not '%1'.")
                           .arg(parser.value(limitOption)));
            return 2;
        }
    }
    const QString query = positional.at(1);
    if (normalizedSearchQuery(query).isEmpty()) {
        printError(QStringLiteral("The query is empty."));
        return 2;
    }

    const QString folder = folderArgument(positional.at(0));
    try {
        const auto snapshot = openSnapshot(folder, parser.isSet(passwordOption));
        const bool showProgress = isatty(fileno(stderr)) == 1;
        const MessageIndex::Progress progress = [showProgress](qint64 done, qint64 total) {
            if (showProgress && total > 0)
                redrawLine(stderr, QStringLiteral("Indexing messages… %1%")
                                       .arg(int(done * 100 / std::max<qint64>(total, 1))));
        };
        const SnapshotSession::MessageSearchPage page =
            snapshot->searchMessages(query, limit, std::nullopt, contactNames(), progress);
        if (showProgress && snapshot->messageIndex().builds() > 0)
            redrawLine(stderr, QString());

        if (parser.isSet(jsonOption)) {
            QJsonArray list;
            for (const MessageHit &hit : page.hits)
                list.append(hitToJson(hit));
            printOut(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented)).trimmed());
        } else {
            for (const MessageHit &hit : page.hits)
                printHit(hit);
        }
        if (page.hits.isEmpty())
            printError(QStringLiteral("No messages found for \"%1\".").arg(query));
        else if (page.next)
            printError(
                QStringLiteral("Found more than %1 messages for \"%2\"; showing the newest %1 (--limit "
                               "shows more).")
                    .arg(page.hits.size())
                    .arg(query));
        else
            printError(
                page.hits.size() == 1
                    ? QStringLiteral("Found 1 message for \"%1\".").arg(query)
                    : QStringLiteral("Found %1 messages for \"%2\".").arg(page.hits.size()).arg(query));
        return 0;
    } catch (const QuorlinError &error) {
        printError(error.description());
        return 1;
    }
}

CommandRegistration searchRegistration(QStringLiteral("search"),
                                       QStringLiteral("Find messages in every conversation of a snapshot"),
                                       runSearch);

} // namespace

} // namespace quorlin::cli
