#pragma once

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

class MessageListModel;

// The date range that narrows the shown conversation. Each conversation starts with the range of
// its own messages; undated messages are always shown. The message list keeps its choice of
// messages for copying by message, so a narrower range only drops what it hides.
class ConversationDateFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation view state owns its date filter")

    Q_PROPERTY(QDateTime from READ from WRITE setFrom NOTIFY fromChanged)
    Q_PROPERTY(QDateTime to READ to WRITE setTo NOTIFY toChanged)
    Q_PROPERTY(QDateTime defaultFrom READ defaultFrom NOTIFY defaultRangeChanged)
    Q_PROPERTY(QDateTime defaultTo READ defaultTo NOTIFY defaultRangeChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(int visibleMessageCount READ visibleMessageCount NOTIFY applied)

public:
    explicit ConversationDateFilter(MessageListModel &messages, QObject *parent = nullptr);

    [[nodiscard]] QDateTime from() const { return m_from; }
    [[nodiscard]] QDateTime to() const { return m_to; }
    void setFrom(const QDateTime &from);
    void setTo(const QDateTime &to);
    // Both ends at once, with one re-filter. An invalid end is ignored.
    Q_INVOKABLE void setRange(const QDateTime &from, const QDateTime &to);
    Q_INVOKABLE void reset();
    [[nodiscard]] QDateTime defaultFrom() const { return m_defaultFrom; }
    [[nodiscard]] QDateTime defaultTo() const { return m_defaultTo; }
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] int visibleMessageCount() const;

    // The message list shows another conversation (or none): its own range replaces any earlier one.
    void conversationShown();

signals:
    void fromChanged();
    void toChanged();
    void defaultRangeChanged();
    void isActiveChanged();
    // The shown rows changed: another range, or another conversation.
    void applied();

private:
    void apply(const QDateTime &from, const QDateTime &to, bool narrowRows);

    MessageListModel &m_messages;
    QDateTime m_from;
    QDateTime m_to;
    QDateTime m_defaultFrom;
    QDateTime m_defaultTo;
};

} // namespace quorlin
