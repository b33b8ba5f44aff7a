#pragma once

#include "common/scratchfiles.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

namespace quorlin::testing {

// What a run of quorlin-cli left: its exit status (-1 when it crashed or did not end) and output.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

using EnvironmentVariables = QList<std::pair<QString, QString>>;

// Runs a program with this process's environment plus the given variables. A run that does not
// end within the timeout is killed and reported with exit status -1.
inline CliRun runProgram(const QString &program, const QStringList &arguments,
                         const EnvironmentVariables &variables, int timeout)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    CliRun result;
    if (!process.waitForFinished(timeout)) {
        process.kill();
        process.waitForFinished();
        result.err = "quorlin-cli did not finish";
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Runs quorlin-cli as a user would, with this process's environment plus the given variables.
inline CliRun runCli(const QStringList &arguments, const EnvironmentVariables &variables,
                     int timeout = 120000)
{
    return runProgram(QStringLiteral(QUORLIN_CLI_PATH), arguments, variables, timeout);
}

// Runs quorlin-cli on a terminal of its own, as an interactive shell would: script(1) gives it a
// pseudo-terminal and copies what it shows, standard output and standard error together.
inline CliRun runCliOnTerminal(QStringList arguments, const EnvironmentVariables &variables,
                               int timeout = 120000)
{
    arguments.prepend(QStringLiteral(QUORLIN_CLI_PATH));
    for (QString &argument : arguments)
        argument = QLatin1Char('\'') + argument.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
                   QLatin1Char('\'');
    return runProgram(
        QStringLiteral("script"),
        {QStringLiteral("-qefc"), arguments.join(QLatin1Char(' ')), QStringLiteral("/dev/null")}, variables,
        timeout);
}

// The variables of a run in a home of its own, as the tests read its output: data and cache under
// `home`, times in UTC, an English UTF-8 locale and no display.
inline EnvironmentVariables homeEnvironment(const QString &home)
{
    return {{QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_CACHE_HOME"), QDir(home).filePath(QStringLiteral("cache"))},
            {QStringLiteral("TZ"), QStringLiteral("UTC")},
            {QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
}

// Exports conversation `chat` of a snapshot with quorlin-cli, in `home`, to `output`, and reads what
// it wrote (for html, the folder's chat.html); "export failed: <its error>" when it failed.
// `leading` arguments go before the command.
inline QByteArray exportAndRead(const QString &home, const QString &snapshot, const QString &chat,
                                const QString &format, const QString &output, const QStringList &leading = {})
{
    const CliRun result =
        runCli(leading + QStringList{QStringLiteral("export"), snapshot, chat, QStringLiteral("--format"),
                                     format, QStringLiteral("--output"), output},
               homeEnvironment(home));
    if (result.exitCode != 0)
        return "export failed: " + result.err;
    return readFile(format == QLatin1String("html") ? QDir(output).filePath(QStringLiteral("chat.html"))
                                                    : output);
}

} // namespace quorlin::testing
