#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace quorlin::cli {

// One sub-command of quorlin-cli. `run` gets the arguments after the command name (with the
// program name first, as QCommandLineParser expects) and completes with the exit status. It runs
// inside the program's one event loop: slow work is awaited, never waited for in a nested loop.
struct Command {
    QString name;
    QString summary;
    std::function<QCoro::Task<int>(QStringList arguments)> run;
};

std::vector<Command> &commandTable();

// Each command file registers itself with a static CommandRegistration.
struct CommandRegistration {
    CommandRegistration(QString name, QString summary, std::function<QCoro::Task<int>(QStringList)> run);
    // A command with nothing to await.
    CommandRegistration(QString name, QString summary, int (*run)(const QStringList &));
};

} // namespace quorlin::cli
