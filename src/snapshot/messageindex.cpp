#include "snapshot/messageindex.h"

#include "reader/pollpayload.h"

#include "backup/backupmanifestservice.h"
#include "backup/smsdatabasecache.h"
#include "reader/keyedarchive.h"
#include "reader/messagebody.h"
#include "reader/pollpayload.h"
#include "reader/smsreaderservice.h"
#include "reader/textcaps.h"
#include "support/quorlinerror.h"
#include "support/sqlitedatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace quorlin {

namespace {

// Raised whenever the layout of the index changes, so that an older file is made again.
constexpr int indexVersion = 4; // 3: messages outside any conversation, and recently deleted ones;
                                // 4: polls by their question and choices
// Messages decoded and written together: enough to keep both cores busy decoding, little memory.
constexpr qsizetype chunkSize = 4096;
// A query's trigrams looked up at most; the rest is left to the confirmation of every candidate.
constexpr qsizetype lookedUpTrigrams = 16;
constexpr qint64 nanosecondsPerSecond = 1'000'000'000;

// The database's instants are nanoseconds or, in old layouts, seconds: one scale sorts them all.
qint64 sortDateOf(qint64 raw)
{
    constexpr qint64 nanosecondThreshold = 1'000'000'000'000LL;
    constexpr qint64 largestSeconds = std::numeric_limits<qint64>::max() / nanosecondsPerSecond;
    if (raw > nanosecondThreshold || raw < -largestSeconds || raw > largestSeconds)
        return raw;
    return raw * nanosecondsPerSecond;
}

struct PendingRow {
    SMSReaderService::SearchRow row;
    QString body;
    QString extra;
    QString searched; // body and extra, lower-cased: what the trigrams are taken from
};

void decode(PendingRow &pending)
{
    pending.body = bodyText(pending.row.text, pending.row.attributedBody);
    pending.row.attributedBody.reset();
    pending.row.text.reset();
    QStringList extras = std::move(pending.row.attachmentNames);
    if (pending.row.linkPayload) {
        if (std::optional<QString> title = keyedArchiveLinkTitle(*pending.row.linkPayload))
            extras.prepend(textcaps::capped(std::move(*title), textcaps::fieldCharacters));
        pending.row.linkPayload.reset();
    }
    // A poll is found by its question and its choices, as its card shows them.
    if (pending.row.pollPayload) {
        if (const std::optional<PollPayload> poll = readPollPayload(pending.row.pollPayload)) {
            QStringList words;
            if (!poll->question.isEmpty())
                words << poll->question;
            for (const PollPayload::Choice &choice : poll->choices)
                words << choice.text;
            extras = words + extras;
        }
        pending.row.pollPayload.reset();
    }
    pending.extra = extras.join(QLatin1Char('\n'));
    pending.searched = pending.extra.isEmpty() ? pending.body.toLower()
                                               : (pending.body + QLatin1Char('\n') + pending.extra).toLower();
}

// A statement of the build, on the raw connection: millions of binds go through it.
class RawStatement {
public:
    RawStatement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~RawStatement() { sqlite3_finalize(m_statement); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    void bind(int position, qint64 value) { sqlite3_bind_int64(m_statement, position, value); }
    void bindNull(int position) { sqlite3_bind_null(m_statement, position); }
    // The text is not copied: it must stay unchanged until run().
    void bind(int position, const QString &value)
    {
        sqlite3_bind_text16(m_statement, position, value.utf16(), int(value.size() * 2), SQLITE_STATIC);
    }
    void bind(int position, const std::optional<QString> &value)
    {
        if (value)
            bind(position, *value);
        else
            bindNull(position);
    }
    void run()
    {
        if (sqlite3_step(m_statement) != SQLITE_DONE)
            fail();
        sqlite3_reset(m_statement);
    }

private:
    [[noreturn]] void fail() const
    {
        throw DatabaseError(sqlite3_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// The FTS5 expression for a query of three characters or more: each of its distinct trigrams
// (as the tokenizer forms them, by code point) as one quoted term, all required. Empty for a
// shorter query, which is looked for without the index.
QString trigramExpression(const QString &query)
{
    const QList<uint> points = query.toUcs4();
    QStringList terms;
    for (qsizetype i = 0; i + 3 <= points.size() && terms.size() < lookedUpTrigrams; ++i) {
        QString term = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData() + i), 3);
        // The query syntax ends a text at a NUL; the confirmation of candidates covers the rest.
        if (term.contains(QChar(u'\0')))
            continue;
        term.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        term = QLatin1Char('"') + term + QLatin1Char('"');
        if (!terms.contains(term))
            terms.append(term);
    }
    return terms.join(QStringLiteral(" AND "));
}

QString indexPathOf(const QString &copyPath)
{
    return smsSearchIndexPath(copyPath);
}

} // namespace

QString normalizedSearchQuery(const QString &query)
{
    QString text = query;
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text.toLower();
}

TextSnippet makeSnippet(const QString &text, const QList<TextRange> &matches, qsizetype before,
                        qsizetype length)
{
    TextSnippet snippet;
    qsizetype start = 0;
    qsizetype end = std::min(text.size(), length);
    if (!matches.isEmpty()) {
        const TextRange &first = matches.first();
        start = std::max<qsizetype>(0, first.start - before);
        end = std::min(text.size(), std::max(start + length, first.end()));
    }
    // Never split a pair of surrogates.
    if (start > 0 && start < text.size() && text.at(start).isLowSurrogate())
        --start;
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate())
        ++end;
    const qsizetype shift = start > 0 ? 1 : 0;
    if (start > 0)
        snippet.text = QStringLiteral("…");
    QString part = text.mid(start, end - start);
    for (QChar &c : part) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    snippet.text += part;
    if (end < text.size())
        snippet.text += QStringLiteral("…");
    for (const TextRange &match : matches) {
        if (match.start >= start && match.end() <= end)
            snippet.matches.append(TextRange{match.start - start + shift, match.length});
    }
    return snippet;
}

std::optional<QDateTime> IndexedMessage::date() const
{
    if (sortDate == 0)
        return std::nullopt;
    static const qint64 referenceMSecs =
        QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 msecs = sortDate / 1'000'000;
    // Garbage dates must not overflow the millisecond count.
    if (msecs > std::numeric_limits<qint64>::max() / 2 || msecs < std::numeric_limits<qint64>::min() / 2)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(referenceMSecs + msecs, Qt::UTC);
}

MessageIndex::MessageIndex(std::shared_ptr<BackupManifestService> manifest) : m_manifest(std::move(manifest))
{
}

MessageIndex::MessageIndex(QString databaseCopy) : m_fixedCopy(std::move(databaseCopy))
{
}

MessageIndex::~MessageIndex() = default;

std::pair<QString, QByteArray> MessageIndex::currentCopy() const
{
    if (!m_manifest) {
        const QFileInfo file(m_fixedCopy);
        return {m_fixedCopy, QByteArray::number(file.size()) + ' ' +
                                 QByteArray::number(file.lastModified().toMSecsSinceEpoch())};
    }
    // Refreshes the copy first when the stored database changed: the index follows the copy.
    const QString copy = m_manifest->smsDatabasePath();
    const std::optional<SmsCopySource> recorded = recordedSmsCopySource(copy);
    return {copy, recorded ? smsCopySourceText(*recorded) : QByteArray()};
}

QString MessageIndex::path() const
{
    const QMutexLocker lock(&m_mutex);
    return m_path;
}

int MessageIndex::builds() const
{
    const QMutexLocker lock(&m_mutex);
    return m_builds;
}

bool MessageIndex::ensureBuilt(const Progress &progress, const std::atomic<bool> *cancel)
{
    const QMutexLocker lock(&m_mutex);
    const auto [copy, source] = currentCopy();
    const QString indexPath = indexPathOf(copy);
    if (m_db && m_path == indexPath && QFileInfo(indexPath).isFile() && !source.isEmpty()) {
        SqliteStatement meta = m_db->prepare(QStringLiteral("SELECT value FROM meta WHERE key = 'source'"));
        if (meta.next() && meta.optionalTextAt(0) == QString::fromUtf8(source))
            return false;
    }
    m_db.reset();
    if (QFileInfo(indexPath).isFile() && !source.isEmpty()) {
        try {
            auto db = std::make_unique<SqliteDatabase>(indexPath, SqliteDatabase::Mode::readOnly);
            SqliteStatement meta = db->prepare(QStringLiteral("SELECT key, value FROM meta"));
            QString recordedSource;
            QString version;
            while (meta.next()) {
                const QString key = meta.optionalTextAt(0).value_or(QString());
                if (key == QLatin1String("source"))
                    recordedSource = meta.optionalTextAt(1).value_or(QString());
                else if (key == QLatin1String("version"))
                    version = meta.optionalTextAt(1).value_or(QString());
            }
            if (recordedSource == QString::fromUtf8(source) && version == QString::number(indexVersion)) {
                m_db = std::move(db);
                m_path = indexPath;
                return false;
            }
        } catch (const DatabaseError &) {
            // Damaged or from another version: made again below.
        }
    }
    build(copy, indexPath, source, progress, cancel);
    if (cancel && cancel->load())
        return false;
    m_db = std::make_unique<SqliteDatabase>(indexPath, SqliteDatabase::Mode::readOnly);
    m_path = indexPath;
    ++m_builds;
    return true;
}

void MessageIndex::build(const QString &copyPath, const QString &indexPath, const QByteArray &source,
                         const Progress &progress, const std::atomic<bool> *cancel)
{
    const SMSReaderService reader(copyPath);
    const qint64 total = reader.messageRowCount();
    if (progress)
        progress(0, total);
    const QString partial = partialSearchIndexPath(copyPath);
    const auto discard = [&partial] {
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(partial + QLatin1String(suffix));
    };
    try {
        {
            SqliteDatabase db(partial, SqliteDatabase::Mode::readWriteCreate, QStringLiteral("search index"));
            if (!QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner))
                throw FileSystemError(QStringLiteral("Cannot make the search index private: %1")
                                          .arg(QDir::toNativeSeparators(partial)));
            // A file under construction that nobody else reads: no journal, no syncing; a crash
            // leaves only a partial file, which the clean-up of copies removes.
            db.execute(QStringLiteral("PRAGMA journal_mode = OFF"));
            db.execute(QStringLiteral("PRAGMA synchronous = OFF"));
            db.execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
            db.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
            db.execute(QStringLiteral("PRAGMA cache_size = -65536"));
            db.execute(QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT)"));
            db.execute(QStringLiteral("CREATE TABLE message (rowid INTEGER PRIMARY KEY, chat_id INTEGER, "
                                      "date INTEGER, guid TEXT, handle TEXT, from_me INTEGER, body TEXT, "
                                      "extra TEXT)"));
            // Lower-cased text, matched case-sensitively: the letter case is Qt's, as the
            // conversation search's. Only which messages hold each trigram is kept; every candidate
            // is confirmed against its text anyway.
            db.execute(
                QStringLiteral("CREATE VIRTUAL TABLE search USING fts5(text, content='', columnsize=0, "
                               "detail=none, tokenize='trigram case_sensitive 1')"));
            db.execute(QStringLiteral("BEGIN"));
            RawStatement insertMessage(db.handle(),
                                       "INSERT INTO message (rowid, chat_id, date, guid, handle, "
                                       "from_me, body, extra) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            RawStatement insertText(db.handle(), "INSERT INTO search (rowid, text) VALUES (?, ?)");

            std::vector<PendingRow> chunk;
            chunk.reserve(size_t(chunkSize));
            qint64 done = 0;
            bool cancelled = false;
            const auto flush = [&] {
                // Decoded here, not fanned out over the pool: a build already holds a pool thread and the
                // index's lock, and a second search waiting for that lock holds another, so work
                // queued behind them would never start.
                for (PendingRow &pending : chunk)
                    decode(pending);
                for (const PendingRow &pending : chunk) {
                    const SMSReaderService::SearchRow &row = pending.row;
                    insertMessage.bind(1, row.rowId);
                    insertMessage.bind(2, row.chatId);
                    insertMessage.bind(3, sortDateOf(row.rawDate));
                    insertMessage.bind(4, row.guid);
                    insertMessage.bind(5, row.handle);
                    insertMessage.bind(6, qint64(row.isFromMe ? 1 : 0));
                    insertMessage.bind(7, pending.body);
                    if (pending.extra.isEmpty())
                        insertMessage.bindNull(8);
                    else
                        insertMessage.bind(8, pending.extra);
                    insertMessage.run();
                    if (!pending.searched.isEmpty()) {
                        insertText.bind(1, row.rowId);
                        insertText.bind(2, pending.searched);
                        insertText.run();
                    }
                }
                done += qint64(chunk.size());
                chunk.clear();
                if (progress)
                    progress(std::min(done, total), total);
            };
            reader.forEachSearchRow([&](SMSReaderService::SearchRow &row) {
                if (cancel && cancel->load()) {
                    cancelled = true;
                    return false;
                }
                chunk.push_back(PendingRow{std::move(row), {}, {}, {}});
                if (qsizetype(chunk.size()) >= chunkSize)
                    flush();
                return true;
            });
            if (cancelled) {
                db.execute(QStringLiteral("ROLLBACK"));
            } else {
                flush();
                db.execute(QStringLiteral("CREATE INDEX message_by_date ON message (date)"));
                SqliteStatement meta = db.prepare(
                    QStringLiteral("INSERT INTO meta (key, value) VALUES ('source', ?), ('version', ?)"));
                meta.bindAll({QString::fromUtf8(source), QString::number(indexVersion)});
                meta.next();
                db.execute(QStringLiteral("COMMIT"));
            }
        }
        if (cancel && cancel->load()) {
            discard();
            return;
        }
        // rename() replaces an older index in one step.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(indexPath).constData()) !=
            0)
            throw FileSystemError(QStringLiteral("Cannot move the search index into place: %1")
                                      .arg(QDir::toNativeSeparators(indexPath)));
        if (progress)
            progress(total, total);
    } catch (...) {
        discard();
        throw;
    }
}

MessageIndex::Page MessageIndex::search(const QString &query, int limit,
                                        const std::optional<MessageSearchCursor> &after)
{
    Page page;
    const QString needle = normalizedSearchQuery(query);
    if (needle.isEmpty() || limit <= 0)
        return page;
    const QMutexLocker lock(&m_mutex);
    if (!m_db)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("The search index is not built."));

    const QString expression = trigramExpression(needle);
    const bool useTrigrams = !expression.isEmpty();
    const QString columns =
        QStringLiteral("m.rowid AS rowid, m.chat_id AS chat_id, m.date AS date, m.guid AS guid, "
                       "m.handle AS handle, m.from_me AS from_me, m.body AS body, "
                       "m.extra AS extra");
    const QString afterCursor = QStringLiteral("(m.date < ? OR (m.date = ? AND m.rowid < ?))");
    // The index yields the few candidates first, which are then put in order; a short query reads
    // every message newest first and stops once the page is full.
    SqliteStatement rows = m_db->prepare(
        useTrigrams ? QStringLiteral("SELECT ") + columns +
                          QStringLiteral(" FROM search s CROSS JOIN message m ON m.rowid = s.rowid "
                                         "WHERE search MATCH ? AND ") +
                          afterCursor + QStringLiteral(" ORDER BY m.date DESC, m.rowid DESC")
                    : QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM message m WHERE ") +
                          afterCursor + QStringLiteral(" ORDER BY m.date DESC, m.rowid DESC"));
    const qint64 date = after ? after->sortDate : std::numeric_limits<qint64>::max();
    const qint64 rowId = after ? after->rowId : std::numeric_limits<qint64>::max();
    if (useTrigrams)
        rows.bindAll({expression, date, date, rowId});
    else
        rows.bindAll({date, date, rowId});
    const int rowColumn = rows.requireColumn("rowid");
    const int chatColumn = rows.requireColumn("chat_id");
    const int dateColumn = rows.requireColumn("date");
    const int guidColumn = rows.requireColumn("guid");
    const int handleColumn = rows.requireColumn("handle");
    const int fromMeColumn = rows.requireColumn("from_me");
    const int bodyColumn = rows.requireColumn("body");
    const int extraColumn = rows.requireColumn("extra");
    while (rows.next()) {
        const QString body = rows.optionalTextAt(bodyColumn).value_or(QString());
        QList<TextRange> matches = findMatches(body, needle);
        IndexedMessage found;
        if (!matches.isEmpty()) {
            found.snippet = makeSnippet(body, matches);
            found.bodyMatches = std::move(matches);
        } else {
            const QString extra = rows.optionalTextAt(extraColumn).value_or(QString());
            matches = findMatches(extra, needle);
            if (matches.isEmpty())
                continue; // holds every trigram, but not the query
            found.snippet = makeSnippet(extra, matches);
        }
        if (page.messages.size() == limit) {
            page.next = MessageSearchCursor{page.messages.last().sortDate, page.messages.last().rowId};
            break;
        }
        found.rowId = rows.optionalIntAt(rowColumn).value_or(0);
        found.chatRowId = rows.optionalIntAt(chatColumn).value_or(0);
        found.sortDate = rows.optionalIntAt(dateColumn).value_or(0);
        found.guid = rows.optionalTextAt(guidColumn).value_or(QString());
        found.isFromMe = rows.optionalIntAt(fromMeColumn) == 1;
        found.handle = rows.optionalTextAt(handleColumn);
        page.messages.append(std::move(found));
    }
    return page;
}

} // namespace quorlin
