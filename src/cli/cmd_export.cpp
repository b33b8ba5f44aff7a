#include "command.h"
#include "contactnamesoption.h"
#include "conversationloader.h"
#include "output.h"
#include "snapshotpassword.h"
#include "terminalexportprogress.h"

#include "export/daterangefilter.h"
#include "export/exportservice.h"
#include "snapshot/exportall.h"
#include "support/quitsignals.h"
#include "support/quorlinerror.h"

#include <QCommandLineParser>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

using namespace quorlin;
using namespace quorlin::cli;

namespace {

// A problem with the command line itself, reported before anything is read or written.
class UsageError : public QuorlinError {
public:
    explicit UsageError(QString description) : m_description(std::move(description)) {}
    [[nodiscard]] QString description() const override { return m_description; }

private:
    QString m_description;
};

std::optional<ExportFormat> formatFromOption(const QString &value)
{
    const QString name = value.toLower();
    if (name == QLatin1String("pdf"))
        return ExportFormat::pdf;
    if (name == QLatin1String("csv"))
        return ExportFormat::csv;
    if (name == QLatin1String("text"))
        return ExportFormat::text;
    if (name == QLatin1String("html"))
        return ExportFormat::html;
    return std::nullopt;
}

std::optional<QDate> dateOption(const QCommandLineParser &parser, const QString &name)
{
    if (!parser.isSet(name))
        return std::nullopt;
    const QString value = parser.value(name);
    const QDate date = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(
            QStringLiteral("Invalid date for --%1: \"%2\" (expected YYYY-MM-DD)").arg(name, value));
    return date;
}

QJsonObject fileJson(const ExportedConversation &file)
{
    return QJsonObject{{QStringLiteral("id"), file.key},
                       {QStringLiteral("title"), file.title},
                       {QStringLiteral("path"), file.path},
                       {QStringLiteral("messages"), double(file.messages)},
                       {QStringLiteral("missingAttachments"), file.missingAttachments},
                       {QStringLiteral("unchanged"), file.unchanged}};
}

QJsonObject summaryJson(const ExportSummary &summary)
{
    QJsonArray files;
    for (const ExportedConversation &file : summary.files)
        files.append(fileJson(file));
    QJsonArray stale;
    for (const ExportedConversation &file : summary.stale)
        stale.append(QJsonObject{{QStringLiteral("title"), file.title}, {QStringLiteral("path"), file.path}});
    QJsonObject object{{QStringLiteral("conversations"), summary.conversations},
                       {QStringLiteral("messages"), double(summary.messages)},
                       {QStringLiteral("attachments"), double(summary.attachments)},
                       {QStringLiteral("missingAttachments"), summary.missingAttachments},
                       {QStringLiteral("unchanged"), summary.unchanged},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("stale"), stale}};
    if (summary.cancelled)
        object.insert(QStringLiteral("cancelled"), true);
    return object;
}

void printJson(const QJsonObject &object)
{
    printOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed());
}

int runExport(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Exports one conversation of a backup snapshot as a PDF, CSV, text or HTML file, or with "
        "--all every conversation into one folder."));
    parser.addHelpOption();
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("Export format: pdf, csv, text or html."),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("File to write (for html, the folder to create); with --all, the folder."),
        QStringLiteral("PATH"));
    const QCommandLineOption fromOption(
        QStringLiteral("from"), QStringLiteral("First day to include (YYYY-MM-DD)."), QStringLiteral("DATE"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("Last day to include, the whole day (YYYY-MM-DD)."),
                                      QStringLiteral("DATE"));
    const QCommandLineOption hideDatesOption(
        QStringLiteral("hide-dates"), QStringLiteral("No date and time line above messages (pdf, html)."));
    const QCommandLineOption inkSavingOption(QStringLiteral("ink-saving"),
                                             QStringLiteral("Outlined bubbles with black text (pdf, html)."));
    const QCommandLineOption showContactOption(
        QStringLiteral("show-contact"),
        QStringLiteral("Name lines above bubbles in one-to-one conversations (pdf, html)."));
    const QCommandLineOption allOption(
        QStringLiteral("all"),
        QStringLiteral("Every conversation, one file (html: one folder) each, into the --output folder. A "
                       "later run into the same folder rewrites only what changed."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Print the summary as one JSON object."));
    const QCommandLineOption passwordOption = passwordStdinOption();
    parser.addOptions({formatOption, outputOption, allOption, fromOption, toOption, hideDatesOption,
                       inkSavingOption, showContactOption, jsonOption, passwordOption});
    parser.addPositionalArgument(QStringLiteral("SNAPSHOT_FOLDER"),
                                 QStringLiteral("The backup snapshot folder."));
    parser.addPositionalArgument(
        QStringLiteral("CHAT_ID"),
        QStringLiteral("The conversation's id, as `chats` lists it (orphaned-N included); not with --all."));
    if (const auto status = parseArguments(parser, arguments))
        return *status;

    try {
        const QStringList positional = parser.positionalArguments();
        const bool all = parser.isSet(allOption);
        if (all && positional.size() != 1)
            throw UsageError(
                QStringLiteral("With --all, expected a snapshot folder and no conversation id.\n\n") +
                parser.helpText());
        if (!all && positional.size() != 2)
            throw UsageError(QStringLiteral("Expected a snapshot folder and a conversation id.\n\n") +
                             parser.helpText());
        qint64 chatId = 0;
        if (!all) {
            const std::optional<qint64> id = conversationIdArgument(positional.at(1));
            if (!id)
                throw UsageError(QStringLiteral("Invalid conversation id: \"%1\"").arg(positional.at(1)));
            chatId = *id;
        }
        if (!parser.isSet(formatOption))
            throw UsageError(QStringLiteral("Missing --format (pdf, csv, text or html)."));
        const std::optional<ExportFormat> format = formatFromOption(parser.value(formatOption));
        if (!format) {
            throw UsageError(QStringLiteral("Unknown format: \"%1\" (use pdf, csv, text or html)")
                                 .arg(parser.value(formatOption)));
        }
        if (!parser.isSet(outputOption) || parser.value(outputOption).isEmpty())
            throw UsageError(QStringLiteral("Missing --output PATH."));
        const std::optional<QDate> from = dateOption(parser, fromOption.names().first());
        const std::optional<QDate> to = dateOption(parser, toOption.names().first());

        ExportOptions options;
        options.hideDates = parser.isSet(hideDatesOption);
        options.inkSaving = parser.isSet(inkSavingOption);
        options.showContactInIndividual = parser.isSet(showContactOption);
        const bool json = parser.isSet(jsonOption);

        const QString folder = folderArgument(positional.at(0));
        const auto snapshot = openSnapshot(folder, parser.isSet(passwordOption));
        TerminalExportProgress terminal;
        if (all) {
            ExportAllSettings settings;
            settings.format = *format;
            settings.folder = folderArgument(parser.value(outputOption));
            settings.options = options;
            settings.from = from;
            settings.to = to;
            settings.names = contactNames();
            ExportAllRun run(snapshot, settings);
            run.setProgressCallback(terminal.allCallback());
            // Ctrl-C ends the run after the conversation being written, so every file is whole.
            run.setCancelCheck([] { return QuitSignals::received() != 0; });
            const ExportSummary summary = run.run();
            terminal.finish();
            if (json)
                printJson(summaryJson(summary));
            else
                printOut(exportSummaryText(summary));
            QuitSignals::throwIfReceived();
            return 0;
        }

        const Chat chat = filteredToDays(loadConversation(*snapshot, chatId), from, to);
        const ExportResult result = ExportService().exportChat(chat, *format, parser.value(outputOption),
                                                               options, terminal.callback());
        terminal.finish();
        ExportSummary summary;
        ExportedConversation file;
        file.key = positional.at(1);
        file.title = chat.title;
        file.path = result.location;
        file.messages = chat.items.size();
        for (const Message &message : chat.items)
            file.attachments += message.attachments.size();
        file.missingAttachments = result.missingAttachments;
        summary.addWritten(file);
        if (json) {
            printJson(summaryJson(summary));
        } else {
            // Scripts read the path alone on standard output.
            printOut(result.location);
            printError(exportSummaryText(summary));
        }
    } catch (const UsageError &error) {
        printError(error.description());
        return 2;
    } catch (const QuorlinError &error) {
        printError(error.description());
        return 1;
    }
    return 0;
}

CommandRegistration exportRegistration(QStringLiteral("export"),
                                       QStringLiteral("Export a conversation to a file"), runExport);

} // namespace
