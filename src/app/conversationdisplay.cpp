/*
 * Applies the three stored display switches to the message list, which holds the current values.
 * The constructor copies each stored value into the list. Each getter reads the value back from
 * the list. Each setter stores the new value, applies it to the list and emits changed, and does
 * so only when the value differs.
 */
#include "app/conversationdisplay.h"

#include "app/messagelistmodel.h"
#include "support/preferences.h"

namespace quorlin {

ConversationDisplay::ConversationDisplay(MessageListModel &messages, QObject *parent)
    : QObject(parent), m_messages(messages)
{
    m_messages.setInkSaving(preferences::inkSavingEnabled());
    m_messages.setHideDates(preferences::hideDatesEnabled());
    m_messages.setShowContactInIndividual(preferences::showContactInIndividualEnabled());
}

bool ConversationDisplay::inkSavingEnabled() const
{
    return m_messages.inkSaving();
}

bool ConversationDisplay::hideDatesEnabled() const
{
    return m_messages.hideDates();
}

bool ConversationDisplay::showContactInIndividualEnabled() const
{
    return m_messages.showContactInIndividual();
}

void ConversationDisplay::setInkSavingEnabled(bool enabled)
{
    // Comparing with the list's current value skips the stored write and the signal when QML sets
    // the value it already has.
    if (enabled == inkSavingEnabled())
        return;
    preferences::setInkSavingEnabled(enabled);
    m_messages.setInkSaving(enabled);
    emit changed();
}

void ConversationDisplay::setHideDatesEnabled(bool enabled)
{
    if (enabled == hideDatesEnabled())
        return;
    preferences::setHideDatesEnabled(enabled);
    m_messages.setHideDates(enabled);
    emit changed();
}

void ConversationDisplay::setShowContactInIndividualEnabled(bool enabled)
{
    if (enabled == showContactInIndividualEnabled())
        return;
    preferences::setShowContactInIndividualEnabled(enabled);
    m_messages.setShowContactInIndividual(enabled);
    emit changed();
}

} // namespace quorlin
