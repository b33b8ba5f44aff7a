/*
 * Finds case-insensitive matches of the search text among the rows the message list shows, and
 * hands them to the list with the current result. search() stores the text and calls rerun(),
 * which rebuilds the results from the visible rows and resets the current index to 0. next(),
 * previous() and showFirstMatchIn() only move the index and tell the list. A result's messageIndex
 * is a row of the visible list, not an index into the conversation's items.
 */
#include "app/conversationsearch.h"

#include "app/messagelistmodel.h"

namespace quorlin {

ConversationSearch::ConversationSearch(MessageListModel &messages, QObject *parent)
    : QObject(parent), m_messages(messages)
{
}

QVariantList ConversationSearch::resultValues() const
{
    QVariantList values;
    values.reserve(m_results.size());
    for (const SearchResult &result : m_results)
        values.append(QVariantMap{{QStringLiteral("messageIndex"), result.messageIndex},
                                  {QStringLiteral("start"), result.range.start},
                                  {QStringLiteral("length"), result.range.length}});
    return values;
}

int ConversationSearch::currentRow() const
{
    // Also covers an empty result list, where the index stays 0 but no result exists.
    if (m_currentIndex < 0 || m_currentIndex >= m_results.size())
        return -1;
    return m_results[m_currentIndex].messageIndex;
}

QString ConversationSearch::counterText() const
{
    if (m_results.isEmpty())
        return QStringLiteral("No results");
    // The index counts from 0, so index 1 of five results reads "2 of 5".
    return QStringLiteral("%1 of %2").arg(m_currentIndex + 1).arg(m_results.size());
}

void ConversationSearch::search(const QString &text)
{
    const bool textChanged = text != m_text;
    m_text = text;
    if (textChanged)
        emit this->textChanged();
    rerun();
}

void ConversationSearch::rerun()
{
    QList<SearchResult> results;
    const Chat *chat = m_messages.chat();
    if (chat && !m_text.isEmpty()) {
        const QString query = m_text.toLower();
        const QList<int> &visible = m_messages.visibleMessages();
        for (int row = 0; row < visible.size(); ++row) {
            // visible[row] turns a shown row into an item index, while each result keeps the row
            // itself.
            const QString &text = chat->items[visible[row]].message;
            // Messages without text, such as attachment-only ones, cannot match.
            if (text.isEmpty())
                continue;
            for (const TextRange &range : findMatches(text, query))
                results.append(SearchResult{row, range});
        }
    }
    const bool resultsChanged = results != m_results;
    // The index is reset below, so it only changes when it was not already 0.
    const bool indexChanged = m_currentIndex != 0;
    m_results = std::move(results);
    m_currentIndex = 0;
    // The list is told that the first result is current, or -1 when there are none.
    m_messages.setSearchResults(m_results, m_results.isEmpty() ? -1 : 0);
    if (resultsChanged)
        emit this->resultsChanged();
    if (resultsChanged || indexChanged)
        emit currentIndexChanged();
}

bool ConversationSearch::showFirstMatchIn(int row)
{
    for (int i = 0; i < m_results.size(); ++i) {
        if (m_results[i].messageIndex != row)
            continue;
        if (i != m_currentIndex) {
            m_currentIndex = i;
            m_messages.setCurrentResult(i);
            emit currentIndexChanged();
        }
        return true;
    }
    return false;
}

void ConversationSearch::next()
{
    if (m_results.isEmpty())
        return;
    // Wraps around: with three results, index 2 goes back to 0.
    m_currentIndex = int((m_currentIndex + 1) % m_results.size());
    m_messages.setCurrentResult(m_currentIndex);
    emit currentIndexChanged();
}

void ConversationSearch::previous()
{
    if (m_results.isEmpty())
        return;
    const int count = int(m_results.size());
    // Adding the count first keeps the value from going negative: index 0 of 3 gives (0 + 3 - 1) %
    // 3 = 2.
    m_currentIndex = (m_currentIndex + count - 1) % count;
    m_messages.setCurrentResult(m_currentIndex);
    emit currentIndexChanged();
}

void ConversationSearch::clear()
{
    // Empty text makes rerun() find nothing, which clears the list's highlights too.
    search(QString());
}

} // namespace quorlin
