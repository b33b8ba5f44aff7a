#include "command.h"
#include "output.h"

#include "backup/backupcatalogue.h"
#include "service/apiclient.h"
#include "service/emailcheck.h"
#include "service/feedbackservice.h"

#include <QCommandLineParser>

namespace quorlin::cli {

namespace {

QCoro::Task<int> runFeedback(QStringList arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends feedback to Quorlin's makers, optionally with a "
                                                    "snapshot's backup log."));
    parser.addHelpOption();
    const QCommandLineOption emailOption(QStringLiteral("email"), QStringLiteral("Your e-mail address."),
                                         QStringLiteral("ADDRESS"));
    const QCommandLineOption messageOption(QStringLiteral("message"), QStringLiteral("The message."),
                                           QStringLiteral("TEXT"));
    const QCommandLineOption logOption(QStringLiteral("attach-log"),
                                       QStringLiteral("Attach the \"backup.log\" of this snapshot."),
                                       QStringLiteral("SNAPSHOT_FOLDER"));
    const QCommandLineOption urlOption(
        QStringLiteral("service-url"),
        QStringLiteral("Send to this service instead of Quorlin's (for trying it by hand)."),
        QStringLiteral("URL"));
    parser.addOptions({emailOption, messageOption, logOption, urlOption});
    if (const auto status = parseArguments(parser, arguments))
        co_return *status;

    const QString email = parser.value(emailOption).trimmed();
    const QString message = parser.value(messageOption).trimmed();
    if (!isPlausibleEmail(email)) {
        printError(QStringLiteral("Give a valid e-mail address with --email."));
        co_return 2;
    }
    if (message.isEmpty()) {
        printError(QStringLiteral("Give a message with --message."));
        co_return 2;
    }
    std::optional<BackupInfo> backup;
    if (parser.isSet(logOption)) {
        backup = readSnapshot(folderArgument(parser.value(logOption)), BackupInfo::Source::appManaged);
        if (!backup) {
            printError(QStringLiteral("No snapshot at %1.").arg(parser.value(logOption)));
            co_return 2;
        }
    }

    APIClient client(parser.isSet(urlOption) ? parser.value(urlOption)
                                             : QString::fromLatin1(APIClient::baseURL));
    FeedbackService service(client);
    QString failure;
    try {
        auto sending = service.send(email, message, backup);
        const auto reply = co_await sending;
        printOut(reply.ok ? QStringLiteral("Feedback sent. Thank you!")
                          : QStringLiteral("Feedback sent; the service answered \"ok\": false."));
    } catch (const QuorlinError &error) {
        failure = error.description();
    }
    if (!failure.isEmpty()) {
        printError(failure);
        co_return 1;
    }
    co_return 0;
}

CommandRegistration feedbackRegistration(QStringLiteral("feedback"), QStringLiteral("Send feedback to Quorlin's makers"),
                        runFeedback);

} // namespace

} // namespace quorlin::cli
