#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

class MessageListModel;

// The conversation view's display switches: Ink Saving, Hide Dates and Show Contact. Each is
// remembered across runs and applied to the message list at once.
class ConversationDisplay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation view state owns its display settings")

    Q_PROPERTY(bool inkSavingEnabled READ inkSavingEnabled WRITE setInkSavingEnabled NOTIFY changed)
    Q_PROPERTY(bool hideDatesEnabled READ hideDatesEnabled WRITE setHideDatesEnabled NOTIFY changed)
    Q_PROPERTY(bool showContactInIndividualEnabled READ showContactInIndividualEnabled WRITE
                   setShowContactInIndividualEnabled NOTIFY changed)

public:
    // Starts from the stored switches.
    explicit ConversationDisplay(MessageListModel &messages, QObject *parent = nullptr);

    [[nodiscard]] bool inkSavingEnabled() const;
    [[nodiscard]] bool hideDatesEnabled() const;
    [[nodiscard]] bool showContactInIndividualEnabled() const;
    void setInkSavingEnabled(bool enabled);
    void setHideDatesEnabled(bool enabled);
    void setShowContactInIndividualEnabled(bool enabled);

signals:
    void changed();

private:
    MessageListModel &m_messages;
};

} // namespace quorlin
