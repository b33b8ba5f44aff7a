#pragma once

#include "support/textsearch.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quorlin {

class BackupManifestService;
class SqliteDatabase;

// The query as the search of a whole snapshot takes it, and as the conversation search does: one
// substring, lower-cased, without the double quotes around it. Empty when nothing is left.
[[nodiscard]] QString normalizedSearchQuery(const QString &query);

// A part of a text around its first match, on one line, with the matches inside it.
struct TextSnippet {
    QString text;
    QList<TextRange> matches; // positions in `text`
};
// The text around `matches` (positions in `text`, in order): up to `before` characters ahead of
// the first, and `length` characters in all unless the first match is longer; "…" marks a cut,
// and line breaks and other controls read as spaces.
[[nodiscard]] TextSnippet makeSnippet(const QString &text, const QList<TextRange> &matches,
                                      qsizetype before = 30, qsizetype length = 120);

// One message the index found, as stored: the caller names its conversation and sender.
struct IndexedMessage {
    qint64 rowId = 0;
    qint64 chatRowId = 0;
    qint64 sortDate = 0; // nanoseconds since 2001, 0 without a date
    QString guid;
    bool isFromMe = false;
    std::optional<QString> handle;
    // Where the query is in the message's text, exactly as the conversation search finds it; empty
    // when only a link's title or an attachment's name holds it.
    QList<TextRange> bodyMatches;
    TextSnippet snippet;

    [[nodiscard]] std::optional<QDateTime> date() const;
};

// Where the next page of a search starts: after this message, newest first.
struct MessageSearchCursor {
    qint64 sortDate = 0;
    qint64 rowId = 0;
    friend bool operator==(const MessageSearchCursor &, const MessageSearchCursor &) = default;
};

// A full-text index of one snapshot's messages (their decoded texts, link titles and attachment names), kept
// in a file beside the snapshot's private copy of its Messages database: in the cache folder, or for an
// encrypted snapshot with the copy in the program's private plaintext folder, so it goes wherever the copy
// goes. It is made again whenever the copy was made from another source. Safe to share between threads;
// building and searching block.
class MessageIndex {
public:
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // The index of a snapshot's private database copy, which the manifest keeps fresh.
    explicit MessageIndex(std::shared_ptr<BackupManifestService> manifest);
    // The index of a Messages database that is already a private copy (a benchmark's, a test's):
    // it is made again when the file's size or modification time changes.
    explicit MessageIndex(QString databaseCopy);
    ~MessageIndex();
    MessageIndex(const MessageIndex &) = delete;
    MessageIndex &operator=(const MessageIndex &) = delete;

    // Builds the index unless the one on disk was made from the snapshot's present database;
    // `progress` hears about it as messages are read. True when it built. Returns false at once,
    // keeping nothing, when `cancel` turns true. Throws what reading the snapshot throws,
    // DatabaseError or FileSystemError.
    bool ensureBuilt(const Progress &progress = {}, const std::atomic<bool> *cancel = nullptr);

    // Up to `limit` messages holding the query, newest first, from `after` on; `next` is where the
    // following page starts, absent when there is none. Queries shorter than three characters are
    // looked for by reading every message. Needs ensureBuilt() first. Throws DatabaseError.
    struct Page {
        QList<IndexedMessage> messages;
        std::optional<MessageSearchCursor> next;
    };
    [[nodiscard]] Page search(const QString &query, int limit,
                              const std::optional<MessageSearchCursor> &after = {});

    // The index file, once ensureBuilt() found or made it.
    [[nodiscard]] QString path() const;
    // How many times this object built the index.
    [[nodiscard]] int builds() const;

private:
    void build(const QString &copyPath, const QString &indexPath, const QByteArray &source,
               const Progress &progress, const std::atomic<bool> *cancel);

    // The private copy, refreshed first, and what it was made from.
    [[nodiscard]] std::pair<QString, QByteArray> currentCopy() const;

    std::shared_ptr<BackupManifestService> m_manifest;
    QString m_fixedCopy;
    mutable QMutex m_mutex;
    QString m_path;
    std::unique_ptr<SqliteDatabase> m_db; // the index, opened for searching
    int m_builds = 0;
};

} // namespace quorlin
