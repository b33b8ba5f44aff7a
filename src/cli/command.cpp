#include "command.h"

namespace quorlin::cli {

namespace {

QCoro::Task<int> runAtOnce(int (*run)(const QStringList &), QStringList arguments)
{
    co_return run(arguments);
}

} // namespace

std::vector<Command> &commandTable()
{
    static std::vector<Command> table;
    return table;
}

CommandRegistration::CommandRegistration(QString name, QString summary,
                                         std::function<QCoro::Task<int>(QStringList)> run)
{
    commandTable().push_back(Command{std::move(name), std::move(summary), std::move(run)});
}

CommandRegistration::CommandRegistration(QString name, QString summary, int (*run)(const QStringList &))
    : CommandRegistration(std::move(name), std::move(summary),
                          [run](QStringList arguments) { return runAtOnce(run, std::move(arguments)); })
{
}

} // namespace quorlin::cli
