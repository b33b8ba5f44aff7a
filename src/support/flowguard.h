#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QUnhandledException>

#include <type_traits>
#include <utility>

namespace quorlin {

// The contract every flow follows. A flow is a QCoro::Task started by an object that lives on the
// main thread. QCoro 0.8 cannot cancel a task, and a co_await on a QFuture resumes even after the
// object that started it is gone, so a flow:
//  - reaches its object only through a FlowGuard and checks it after every await
//    (`if (!guard) co_return;`);
//  - takes a ticket of the object's FlowGeneration when a newer flow of the same kind must win;
//    a superseded flow sees its guard turn false and drops its result;
//  - awaits disk and database work through `inBackground` and tools through the device runner,
//    never QCoroProcess::waitForFinished, whose 30-second default would cut a backup short.
class FlowGeneration {
public:
    // Starts a new generation: every earlier ticket stops being current.
    quint64 advance() { return ++m_value; }
    [[nodiscard]] quint64 value() const { return m_value; }

private:
    quint64 m_value = 0;
};

template <typename Object> class FlowGuard {
public:
    explicit FlowGuard(Object *object) : m_object(object) {}
    // Takes a new ticket of the generation, a member of the object.
    FlowGuard(Object *object, FlowGeneration Object::*generation)
        : m_object(object), m_generation(generation), m_ticket((object->*generation).advance())
    {
    }

    // The object still exists and no newer flow of the same kind has started.
    [[nodiscard]] bool isCurrent() const
    {
        if (m_object.isNull())
            return false;
        return !m_generation || (m_object.data()->*m_generation).value() == m_ticket;
    }
    explicit operator bool() const { return isCurrent(); }
    [[nodiscard]] bool isAlive() const { return !m_object.isNull(); }

    Object *operator->() const { return m_object.data(); }
    [[nodiscard]] Object *get() const { return m_object.data(); }

private:
    QPointer<Object> m_object;
    FlowGeneration Object::*m_generation = nullptr;
    quint64 m_ticket = 0;
};

// Disk and database work on the thread pool, awaited by a flow:
//     auto reading = inBackground([folder] { return ...; });
//     const auto value = co_await reading;
// The function must own what it uses (capture by value): the flow's object may be gone by then.
// What it throws reaches the flow unchanged (the thread pool alone would wrap it).
// Keep the call out of the co_await expression itself: g++ 12 destroys temporaries of such an
// expression twice.
template <typename Function> auto inBackground(Function function) -> QCoro::Task<std::invoke_result_t<Function>>
{
    using Result = std::invoke_result_t<Function>;
    QFuture<Result> future = QtConcurrent::run(std::move(function));
    try {
        if constexpr (std::is_void_v<Result>)
            co_await future;
        else
            co_return co_await future;
    } catch (const QUnhandledException &wrapped) {
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace quorlin
