#pragma once

#include "reader/contactnaming.h"
#include "snapshot/messageindex.h"
#include "snapshot/snapshotsession.h"
#include "support/flowguard.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <optional>

namespace quorlin {

// The messages of every conversation of the opened snapshot that hold a text, newest first: the
// results of the search over all conversations. The first search of a snapshot builds its index
// in the background, which `indexing` and `indexProgress` show; more results are read a page at a
// time as the list asks for them (canFetchMore, fetchMore).
class MessageSearchModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The message search belongs to the window's state")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // A page of results is being read (the first one, or more as the list scrolls).
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool indexing READ isIndexing NOTIFY stateChanged)
    Q_PROPERTY(double indexProgress READ indexProgress NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)

public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        ChatTitleRole,
        SenderRole,
        DateRole,     // the message's instant, or an invalid date
        DateTextRole, // its short date and time, "" without a date
        GuidRole,
        SnippetRole,         // the plain snippet
        SnippetRichTextRole, // the snippet escaped, with its matches highlighted
        FirstMatchStartRole, // where the first match starts in the message's text; -1 when only a link title
                             // or attachment's name holds the query
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    // Results read per page.
    static constexpr int pageSize = 50;

    explicit MessageSearchModel(QObject *parent = nullptr);
    ~MessageSearchModel() override;

    // The snapshot to search, or none; names from its address book as `names` says. Clears the
    // results and searches again for the present query.
    void setSession(std::shared_ptr<SnapshotSession> session, ContactNames names);

    [[nodiscard]] QString query() const { return m_query; }
    // Starts a new search (an empty query clears the results); a search still running is dropped.
    void setQuery(const QString &query);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    [[nodiscard]] int count() const { return int(m_hits.size()); }
    [[nodiscard]] bool isLoading() const { return m_searching || m_fetching; }
    [[nodiscard]] bool isIndexing() const { return m_indexing; }
    [[nodiscard]] double indexProgress() const { return m_indexProgress; }
    [[nodiscard]] QString error() const { return m_error; }
    // The message a row shows, with its conversation and its matches; nothing for an invalid row.
    [[nodiscard]] std::optional<MessageHit> hitAt(int row) const;

signals:
    void queryChanged();
    void countChanged();
    void stateChanged();

private:
    // What the background work reports while it builds the index; read on the main thread.
    struct BuildProgress {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> building{false};
    };

    QCoro::Task<> searchTask();
    QCoro::Task<> fetchMoreTask();
    void restart();
    void clearResults();
    void setFailure(const QString &error);
    void readProgress();
    void appendHits(const QList<MessageHit> &hits);

    std::shared_ptr<SnapshotSession> m_session;
    ContactNames m_names = ContactNames::on;
    QString m_query;
    QList<MessageHit> m_hits;
    std::optional<MessageSearchCursor> m_next;
    bool m_searching = false;
    bool m_fetching = false;
    bool m_indexing = false;
    double m_indexProgress = 0;
    QString m_error;
    // Turned true when the snapshot is let go, so that a build nobody waits for any more stops.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<BuildProgress> m_progress;
    QTimer m_progressTimer;
    FlowGeneration m_generation;
};

} // namespace quorlin
