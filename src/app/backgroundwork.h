#pragma once

#include "support/flowguard.h"
#include "support/quorlinerror.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>

namespace quorlin {

// The outcome of blocking work run on the thread pool: its value, or the description of what it
// threw. Errors are caught on the worker, so nothing is thrown across the await.
template <typename T> struct WorkOutcome {
    std::optional<T> value;
    QString error;
    std::exception_ptr failure; // what was thrown, for callers that tell error kinds apart

    [[nodiscard]] bool succeeded() const { return value.has_value(); }
};

template <typename Work>
using WorkValue =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Work>>, bool, std::invoke_result_t<Work>>;

// Runs `work` on the global thread pool (the flows' inBackground) and resumes the awaiting
// coroutine on its own thread. The awaiting object may be gone by then: hold it in a FlowGuard.
template <typename Work> QCoro::Task<WorkOutcome<WorkValue<Work>>> runInBackground(Work work)
{
    using Value = WorkValue<Work>;
    co_return co_await inBackground([work = std::move(work)]() mutable -> WorkOutcome<Value> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
                work();
                return {true, QString(), nullptr};
            } else {
                return {work(), QString(), nullptr};
            }
        } catch (const QuorlinError &error) {
            return {std::nullopt, error.description(), std::current_exception()};
        } catch (const std::exception &error) {
            return {std::nullopt, QString::fromLocal8Bit(error.what()), std::current_exception()};
        } catch (...) {
            return {std::nullopt, QStringLiteral("An unexpected error occurred."), std::current_exception()};
        }
    });
}

// Awaits a task and captures its value or what it threw, so a flow can tell errors apart
// without a try block around every await.
template <typename T>
QCoro::Task<WorkOutcome<std::conditional_t<std::is_void_v<T>, bool, T>>> outcomeOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return WorkOutcome<bool>{true, QString(), nullptr};
        } else {
            co_return WorkOutcome<T>{co_await task, QString(), nullptr};
        }
    } catch (const QuorlinError &error) {
        co_return {std::nullopt, error.description(), std::current_exception()};
    } catch (const std::exception &error) {
        co_return {std::nullopt, QString::fromLocal8Bit(error.what()), std::current_exception()};
    }
}

} // namespace quorlin
