#include "app/messagesearchmodel.h"

#include "app/backgroundwork.h"
#include "app/bubblerichtext.h"
#include "reader/smsreaderservice.h"
#include "support/logging.h"

namespace quorlin {

namespace {

// How often the index's progress is shown while it builds.
constexpr int progressIntervalMs = 100;

QString dateText(const std::optional<QDateTime> &date)
{
    const auto [day, time] = SMSReaderService::formatDateAndTime(date);
    if (!day)
        return QString();
    return time ? *day + QLatin1Char(' ') + *time : *day;
}

} // namespace

MessageSearchModel::MessageSearchModel(QObject *parent)
    : QAbstractListModel(parent), m_cancel(std::make_shared<std::atomic<bool>>(false)),
      m_progress(std::make_shared<BuildProgress>())
{
    m_progressTimer.setInterval(progressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &MessageSearchModel::readProgress);
}

MessageSearchModel::~MessageSearchModel()
{
    m_cancel->store(true);
}

void MessageSearchModel::setSession(std::shared_ptr<SnapshotSession> session, ContactNames names)
{
    // A build for the snapshot let go is of no use any more.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = std::make_shared<BuildProgress>();
    m_session = std::move(session);
    m_names = names;
    restart();
}

void MessageSearchModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    restart();
}

void MessageSearchModel::restart()
{
    m_generation.advance(); // whatever is still running publishes nothing
    clearResults();
    m_fetching = false;
    m_error.clear();
    if (!m_session || normalizedSearchQuery(m_query).isEmpty()) {
        m_searching = false;
        m_indexing = false;
        m_progressTimer.stop();
        emit stateChanged();
        return;
    }
    searchTask();
}

void MessageSearchModel::clearResults()
{
    if (m_hits.isEmpty() && !m_next)
        return;
    beginResetModel();
    m_hits.clear();
    m_next.reset();
    endResetModel();
    emit countChanged();
}

void MessageSearchModel::setFailure(const QString &error)
{
    qCWarning(lcSms).noquote().nospace() << QStringLiteral("Search messages failed: ") + error;
    m_error = error;
    m_searching = false;
    m_fetching = false;
    m_indexing = false;
    m_progressTimer.stop();
    emit stateChanged();
}

void MessageSearchModel::readProgress()
{
    const bool building = m_progress->building.load();
    const qint64 total = m_progress->total.load();
    const double progress = total > 0 ? double(m_progress->done.load()) / double(total) : 0.0;
    if (building == m_indexing && qFuzzyCompare(1.0 + progress, 1.0 + m_indexProgress))
        return;
    m_indexing = building;
    m_indexProgress = progress;
    emit stateChanged();
}

void MessageSearchModel::appendHits(const QList<MessageHit> &hits)
{
    if (hits.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(m_hits.size()), int(m_hits.size() + hits.size() - 1));
    m_hits += hits;
    endInsertRows();
    emit countChanged();
}

QCoro::Task<> MessageSearchModel::searchTask()
{
    FlowGuard<MessageSearchModel> guard(this, &MessageSearchModel::m_generation);
    m_searching = true;
    emit stateChanged();
    m_progressTimer.start();
    auto work = runInBackground(
        [session = m_session, query = m_query, names = m_names, cancel = m_cancel, progress = m_progress] {
            const auto report = [progress](qint64 done, qint64 total) {
                progress->total = total;
                progress->done = done;
                progress->building = done < total;
            };
            SnapshotSession::MessageSearchPage page =
                session->searchMessages(query, pageSize, std::nullopt, names, report, cancel.get());
            progress->building = false;
            return page;
        });
    const auto outcome = co_await work;
    if (!guard)
        co_return;
    readProgress();
    if (!outcome.succeeded()) {
        setFailure(outcome.error);
        co_return;
    }
    m_next = outcome.value->next;
    appendHits(outcome.value->hits);
    m_searching = false;
    m_indexing = false;
    m_progressTimer.stop();
    emit stateChanged();
}

bool MessageSearchModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_next.has_value() && !m_fetching && !m_searching;
}

void MessageSearchModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    fetchMoreTask();
}

QCoro::Task<> MessageSearchModel::fetchMoreTask()
{
    // Takes no new ticket: a new search overtakes a page still being read, not the other way round.
    FlowGuard<MessageSearchModel> guard(this);
    const quint64 generation = m_generation.value();
    m_fetching = true;
    emit stateChanged();
    auto work = runInBackground([session = m_session, query = m_query, names = m_names, after = m_next] {
        return session->searchMessages(query, pageSize, after, names);
    });
    const auto outcome = co_await work;
    if (!guard || m_generation.value() != generation)
        co_return;
    m_fetching = false;
    if (!outcome.succeeded()) {
        setFailure(outcome.error);
        co_return;
    }
    m_next = outcome.value->next;
    appendHits(outcome.value->hits);
    emit stateChanged();
}

int MessageSearchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_hits.size());
}

std::optional<MessageHit> MessageSearchModel::hitAt(int row) const
{
    if (row < 0 || row >= m_hits.size())
        return std::nullopt;
    return m_hits.at(row);
}

QVariant MessageSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_hits.size())
        return {};
    const MessageHit &hit = m_hits.at(index.row());
    switch (role) {
    case ChatIdRole:
        return hit.chatId;
    case ChatTitleRole:
        return hit.chatTitle;
    case SenderRole:
        return hit.sender;
    case DateRole:
        return hit.message.date().value_or(QDateTime());
    case DateTextRole:
        return dateText(hit.message.date());
    case GuidRole:
        return hit.message.guid;
    case Qt::DisplayRole:
    case SnippetRole:
        return hit.message.snippet.text;
    case SnippetRichTextRole:
        return bubbleRichText(hit.message.snippet.text, hit.message.snippet.matches, std::nullopt);
    case FirstMatchStartRole:
        return hit.message.bodyMatches.isEmpty() ? qsizetype(-1) : hit.message.bodyMatches.first().start;
    case AccessibleNameRole: {
        const QString date = dateText(hit.message.date());
        return date.isEmpty()
                   ? tr("%1, from %2: %3").arg(hit.chatTitle, hit.sender, hit.message.snippet.text)
                   : tr("%1, from %2, %3: %4").arg(hit.chatTitle, hit.sender, date, hit.message.snippet.text);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageSearchModel::roleNames() const
{
    return {{ChatIdRole, "chatId"},
            {ChatTitleRole, "chatTitle"},
            {SenderRole, "sender"},
            {DateRole, "date"},
            {DateTextRole, "dateText"},
            {GuidRole, "guid"},
            {SnippetRole, "snippet"},
            {SnippetRichTextRole, "snippetRichText"},
            {FirstMatchStartRole, "firstMatchStart"},
            {AccessibleNameRole, "accessibleName"}};
}

} // namespace quorlin
