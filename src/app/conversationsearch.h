#pragma once

#include "app/searchresult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

class MessageListModel;

// The search inside the shown conversation: every case-insensitive match of the text among the
// messages the date range shows, in row order, and the one the chevrons point at. The message
// list highlights them. Lives on the main thread, beside the list it searches.
class ConversationSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation view state owns its search")

    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QVariantList results READ resultValues NOTIFY resultsChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentIndexChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY currentIndexChanged)

public:
    explicit ConversationSearch(MessageListModel &messages, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] const QList<SearchResult> &results() const { return m_results; }
    [[nodiscard]] QVariantList resultValues() const;
    [[nodiscard]] int resultCount() const { return int(m_results.size()); }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    // The row of the current result in the message list, or -1.
    [[nodiscard]] int currentRow() const;
    // "No results", or the current position and the count, for example "2 of 5".
    [[nodiscard]] QString counterText() const;

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void clear();
    // Makes the first match inside that row current; false when the row holds none.
    bool showFirstMatchIn(int row);

    // The list shows other rows (another conversation, another date range): matches are found
    // again, since they always refer to the shown rows.
    void rerun();

signals:
    void textChanged();
    void resultsChanged();
    void currentIndexChanged();

private:
    MessageListModel &m_messages;
    QString m_text;
    QList<SearchResult> m_results;
    int m_currentIndex = 0;
};

} // namespace quorlin
