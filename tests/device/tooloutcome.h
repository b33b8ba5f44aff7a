#pragma once

#include "device/mobiledeviceerror.h"
#include "model/deviceinfo.h"
#include "support/quorlinerror.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

// The result of a device call: the value, or the error's description and (for a
// MobileDeviceError) its kind.
struct ToolOutcome {
    QString value;
    std::optional<QString> error;
    std::optional<quorlin::MobileDeviceError::Kind> kind;
    int exitCode = 0;
    QString standardError;

    [[nodiscard]] QString errorText() const { return error.value_or(QStringLiteral("<no error>")); }
};

inline void recordError(ToolOutcome &outcome, const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const quorlin::MobileDeviceError &deviceError) {
        outcome.error = deviceError.description();
        outcome.kind = deviceError.kind();
        outcome.exitCode = deviceError.exitCode();
        outcome.standardError = deviceError.standardError();
    } catch (const quorlin::QuorlinError &quorlinError) {
        outcome.error = quorlinError.description();
    } catch (const std::exception &otherError) {
        outcome.error = QString::fromLocal8Bit(otherError.what());
    }
}

inline ToolOutcome captureOutcome(const std::function<QString()> &call)
{
    ToolOutcome outcome;
    try {
        outcome.value = call();
    } catch (...) {
        recordError(outcome, std::current_exception());
    }
    return outcome;
}

// A device task left running while the test goes on (the main thread's event loop drives it);
// its outcome once it has finished.
class PendingOutcome {
public:
    explicit PendingOutcome(QCoro::Task<QString> task) : m_state(std::make_shared<State>())
    {
        record(std::move(task), m_state);
    }
    template <typename T, typename Convert>
    PendingOutcome(QCoro::Task<T> task, Convert convert) : PendingOutcome(converted(std::move(task), convert))
    {
    }

    [[nodiscard]] bool isFinished() const { return m_state->finished; }
    bool waitForFinished(int timeout = 60000) const
    {
        return QTest::qWaitFor([state = m_state] { return state->finished; }, timeout);
    }
    [[nodiscard]] ToolOutcome result() const { return m_state->outcome; }

private:
    struct State {
        bool finished = false;
        ToolOutcome outcome;
    };
    static QCoro::Task<> record(QCoro::Task<QString> task, std::shared_ptr<State> state)
    {
        try {
            state->outcome.value = co_await task;
        } catch (...) {
            recordError(state->outcome, std::current_exception());
        }
        state->finished = true;
    }
    template <typename T, typename Convert> static QCoro::Task<QString> converted(QCoro::Task<T> task, Convert convert)
    {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            co_return convert();
        } else {
            co_return convert(co_await task);
        }
    }

    std::shared_ptr<State> m_state;
};

// A device task as text for an outcome: a device list as its count, nothing as empty text.
inline QCoro::Task<QString> asText(QCoro::Task<QList<quorlin::DeviceInfo>> task)
{
    co_return QString::number((co_await task).size());
}
inline QCoro::Task<QString> asText(QCoro::Task<> task)
{
    co_await task;
    co_return QString();
}

// Awaits the task from the test's own thread and returns its outcome.
inline ToolOutcome awaitOutcome(QCoro::Task<QString> task, int timeout = 60000)
{
    PendingOutcome pending(std::move(task));
    if (!pending.waitForFinished(timeout))
        qWarning("the device task did not finish in time");
    return pending.result();
}
