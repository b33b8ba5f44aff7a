/*
 * Tracks whether attachment copying is running and its copied and total counts. start() resets the
 * counts, add() adds to them, and finish() keeps them. start() always emits changed; the others
 * emit it only when they change something.
 */
#include "app/copyprogress.h"

namespace quorlin {

void CopyProgress::start(int total)
{
    m_running = true;
    m_copied = 0;
    m_total = total;
    emit changed();
}

void CopyProgress::add(int copied)
{
    if (copied == 0)
        return;
    m_copied += copied;
    emit changed();
}

void CopyProgress::finish()
{
    if (!m_running)
        return;
    m_running = false;
    emit changed();
}

void CopyProgress::clear()
{
    if (!m_running && m_copied == 0 && m_total == 0)
        return;
    m_running = false;
    m_copied = 0;
    m_total = 0;
    emit changed();
}

} // namespace quorlin
