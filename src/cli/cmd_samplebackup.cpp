#include "command.h"
#include "output.h"

#include "sample/samplesnapshot.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QCommandLineParser>
#include <QDir>

namespace quorlin::cli {

namespace {

int runSampleBackup(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a sample backup snapshot with made-up conversations, for trying Quorlin "
                       "without an iPhone, and prints its folder."));
    parser.addHelpOption();
    const QCommandLineOption intoOption(
        QStringLiteral("into"),
        QStringLiteral("The backups folder to write into (default: %1).").arg(backupsFolder()),
        QStringLiteral("FOLDER"));
    parser.addOption(intoOption);
    const sample::SamplePhone defaultPhone;
    const QCommandLineOption udidOption(
        QStringLiteral("udid"),
        QStringLiteral("The device identifier the snapshot claims (default: %1).").arg(defaultPhone.udid),
        QStringLiteral("UDID"));
    parser.addOption(udidOption);
    const QCommandLineOption nameOption(
        QStringLiteral("device-name"),
        QStringLiteral("The device name the snapshot claims (default: %1).").arg(defaultPhone.deviceName),
        QStringLiteral("NAME"));
    parser.addOption(nameOption);
    const QCommandLineOption encryptedOption(
        QStringLiteral("encrypted"),
        QStringLiteral(
            "Encrypt the snapshot with this password, as \"Encrypt local backup\" does (with small "
            "key-derivation round counts, so opening it is quick)."),
        QStringLiteral("PASSWORD"));
    parser.addOption(encryptedOption);
    if (const auto status = parseArguments(parser, arguments))
        return *status;
    if (!parser.positionalArguments().isEmpty()) {
        printError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
        return 2;
    }
    const QString folder =
        parser.isSet(intoOption) ? QDir(parser.value(intoOption)).absolutePath() : backupsFolder();
    sample::SamplePhone phone;
    if (parser.isSet(udidOption))
        phone.udid = parser.value(udidOption);
    if (parser.isSet(nameOption))
        phone.deviceName = parser.value(nameOption);
    if (parser.isSet(encryptedOption))
        phone.password = parser.value(encryptedOption);
    try {
        printOut(sample::writeSampleSnapshot(folder, sample::sampleResourcesFolder(), phone));
    } catch (const QuorlinError &error) {
        printError(error.description());
        return 1;
    }
    return 0;
}

CommandRegistration samplebackupRegistration(QStringLiteral("sample-backup"),
                        QStringLiteral("Write a sample backup snapshot to try Quorlin without an iPhone"),
                        runSampleBackup);

} // namespace

} // namespace quorlin::cli
