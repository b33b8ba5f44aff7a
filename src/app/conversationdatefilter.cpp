/*
 * Holds the date range of the shown conversation and narrows the message list to the messages
 * inside it. setFrom, setTo and reset all go through setRange, which drops invalid or unchanged
 * ends before calling apply(). conversationShown() first replaces the default range with the new
 * conversation's own range, then sets the current range to it without narrowing rows. apply()
 * stores both ends, narrows the list's rows when asked, and signals each changed property, always
 * ending with applied.
 */
#include "app/conversationdatefilter.h"

#include "app/chatdaterange.h"
#include "app/messagelistmodel.h"

namespace quorlin {

ConversationDateFilter::ConversationDateFilter(MessageListModel &messages, QObject *parent)
    : QObject(parent), m_messages(messages), m_from(distantPast()), m_to(distantFuture()),
      m_defaultFrom(distantPast()), m_defaultTo(distantFuture())
{
}

void ConversationDateFilter::setFrom(const QDateTime &from)
{
    setRange(from, m_to);
}

void ConversationDateFilter::setTo(const QDateTime &to)
{
    setRange(m_from, to);
}

void ConversationDateFilter::setRange(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return; // an unset date from a picker would otherwise hide every dated message
    // An unchanged range would only repeat the re-filter and every signal.
    if (from == m_from && to == m_to)
        return;
    apply(from, to, true);
}

void ConversationDateFilter::reset()
{
    setRange(m_defaultFrom, m_defaultTo);
}

bool ConversationDateFilter::isActive() const
{
    // The filter counts as active as soon as either end differs from the conversation's own range.
    return m_from != m_defaultFrom || m_to != m_defaultTo;
}

int ConversationDateFilter::visibleMessageCount() const
{
    return int(m_messages.visibleMessages().size());
}

void ConversationDateFilter::conversationShown()
{
    const Chat *chat = m_messages.chat();
    // With no conversation, the defaults are the open range the constructor sets, so the filter
    // ends up inactive.
    const DateRange defaults =
        chat ? defaultDateRange(chat->items) : DateRange{distantPast(), distantFuture()};
    if (defaults.from != m_defaultFrom || defaults.to != m_defaultTo) {
        m_defaultFrom = defaults.from;
        m_defaultTo = defaults.to;
        emit defaultRangeChanged();
    }
    // The default range holds every message, so the list already shows them all.
    apply(defaults.from, defaults.to, false);
}

void ConversationDateFilter::apply(const QDateTime &from, const QDateTime &to, bool narrowRows)
{
    const bool fromChanged = from != m_from;
    const bool toChanged = to != m_to;
    // Read before the ends are overwritten, since isActive() compares m_from and m_to.
    const bool wasActive = isActive();
    m_from = from;
    m_to = to;
    if (narrowRows && m_messages.chat())
        m_messages.setVisibleMessages(messagesInRange(m_messages.chat()->items, m_from, m_to));
    if (fromChanged)
        emit this->fromChanged();
    if (toChanged)
        emit this->toChanged();
    // After conversationShown() the defaults have already been replaced, so wasActive compares old
    // ends with new defaults and cannot show what listeners last saw; the signal is sent in that
    // case whatever it says.
    if (wasActive != isActive() || !narrowRows)
        emit isActiveChanged();
    emit applied();
}

} // namespace quorlin
