#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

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

// Disk and database work on the thread pool, awaited by a flow: `co_await inBackground([...] {...})`.
// The function must own what it uses (capture by value): the flow's object may be gone by then.
template <typename Function> auto inBackground(Function &&function)
{
    return QtConcurrent::run(std::forward<Function>(function));
}

} // namespace quorlin
