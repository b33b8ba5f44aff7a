#include "support/sqlitedatabase.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QUrl>

#include <atomic>

#include <cstring>

namespace quorlin {

namespace {

[[noreturn]] void throwFor(sqlite3 *db, int code)
{
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw DatabaseError(code, QString::fromUtf8(message ? message : sqlite3_errstr(code)));
}

std::atomic<qint64> budgetMSecs{SqliteDatabase::defaultStatementBudget.count()};

// SQLite calls the progress handler every this many virtual-machine steps.
constexpr int progressInterval = 1000;

} // namespace

void SqliteDatabase::setStatementBudget(std::chrono::milliseconds budget)
{
    budgetMSecs = budget.count();
}

std::chrono::milliseconds SqliteDatabase::statementBudget()
{
    return std::chrono::milliseconds(budgetMSecs.load());
}

int SqliteDatabase::onProgress(void *context)
{
    auto *self = static_cast<SqliteDatabase *>(context);
    if (self->m_deadline && Clock::now() >= *self->m_deadline) {
        self->m_timedOut = true;
        return 1; // interrupts the statement
    }
    return 0;
}

template <typename Step>
int SqliteDatabase::runTimed(Clock::duration remaining, Step step, std::optional<Clock::time_point> started)
{
    if (remaining <= Clock::duration::zero())
        m_timedOut = true;
    else {
        m_timedOut = false;
        m_deadline = started.value_or(Clock::now()) + remaining;
        const int rc = step();
        m_deadline.reset();
        if (!m_timedOut)
            return rc;
    }
    const auto seconds = std::chrono::duration<double>(statementBudget()).count();
    throw DatabaseError(SQLITE_INTERRUPT,
                        QStringLiteral("A query on %1 ran longer than %2 seconds and was stopped; the "
                                       "database may be damaged.")
                            .arg(m_name, QString::number(seconds, 'g', 3)));
}

SqliteDatabase::SqliteDatabase(const QString &path, Mode mode, const QString &name)
    : m_name(name.isEmpty() ? QFileInfo(path).fileName() : name)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::readOnly:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Mode::readOnlyImmutable:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        break;
    case Mode::readWrite:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Mode::readWriteCreate:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    const QByteArray encoded = mode == Mode::readOnlyImmutable
                                   ? "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1"
                                   : path.toUtf8();
    const int rc = sqlite3_open_v2(encoded.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError error(rc, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    if (mode != Mode::readWriteCreate) {
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, foreignValueLimit);
    }
    sqlite3_progress_handler(m_db, progressInterval, &SqliteDatabase::onProgress, this);
    // Opening is lazy in SQLite: read the schema now so that a file that is not a database fails here.
    char *message = nullptr;
    int check = SQLITE_OK;
    try {
        check = runTimed(statementBudget(), [&] {
            return sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
        });
    } catch (const DatabaseError &) {
        sqlite3_free(message);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
    if (check != SQLITE_OK) {
        const DatabaseError error(check, QString::fromUtf8(message ? message : sqlite3_errstr(check)));
        sqlite3_free(message);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw error;
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close_v2(m_db);
}

SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr);
    if (rc != SQLITE_OK)
        throwFor(m_db, rc);
    return SqliteStatement(*this, statement);
}

void SqliteDatabase::execute(const QString &sql)
{
    char *message = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = SQLITE_OK;
    try {
        rc = runTimed(statementBudget(),
                      [&] { return sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &message); });
    } catch (const DatabaseError &) {
        sqlite3_free(message);
        throw;
    }
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        throw DatabaseError(rc, text);
    }
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

SqliteStatement::SqliteStatement(SqliteDatabase &owner, sqlite3_stmt *statement)
    : m_owner(&owner), m_db(owner.m_db), m_statement(statement)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_owner(other.m_owner), m_db(other.m_db), m_statement(other.m_statement), m_spent(other.m_spent)
{
    other.m_statement = nullptr;
}

SqliteStatement &SqliteStatement::bind(int position, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(m_statement, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_statement, position, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(m_statement, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_statement, position, value.toDouble());
            break;
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_statement, position, value.toBool() ? 1 : 0);
            break;
        default:
            rc = sqlite3_bind_int64(m_statement, position, value.toLongLong());
            break;
        }
    }
    if (rc != SQLITE_OK)
        fail(rc);
    return *this;
}

SqliteStatement &SqliteStatement::bindAll(const std::vector<QVariant> &values)
{
    int position = 1;
    for (const QVariant &value : values)
        bind(position++, value);
    return *this;
}

SqliteStatement &SqliteStatement::bindAll(std::initializer_list<QVariant> values)
{
    int position = 1;
    for (const QVariant &value : values)
        bind(position++, value);
    return *this;
}

bool SqliteStatement::next()
{
    // The budget counts this statement's own running time, not the caller's work between rows.
    const auto started = SqliteDatabase::Clock::now();
    const auto budget =
        std::chrono::duration_cast<SqliteDatabase::Clock::duration>(SqliteDatabase::statementBudget());
    int rc = SQLITE_OK;
    try {
        rc = m_owner->runTimed(
            budget - m_spent, [&] { return sqlite3_step(m_statement); }, started);
    } catch (const DatabaseError &) {
        sqlite3_reset(m_statement);
        throw;
    }
    m_spent += SqliteDatabase::Clock::now() - started;
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(rc);
}

void SqliteStatement::reset()
{
    m_spent = {};
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnIndex(const char *column) const
{
    const int count = sqlite3_column_count(m_statement);
    for (int i = 0; i < count; ++i) {
        const char *name = sqlite3_column_name(m_statement, i);
        if (name && std::strcmp(name, column) == 0)
            return i;
    }
    return -1;
}

int SqliteStatement::requireColumn(const char *column) const
{
    const int index = columnIndex(column);
    if (index < 0)
        throw DatabaseError(SQLITE_ERROR,
                            QStringLiteral("no column named %1").arg(QString::fromUtf8(column)));
    return index;
}

bool SqliteStatement::isNull(const char *column) const
{
    return sqlite3_column_type(m_statement, requireColumn(column)) == SQLITE_NULL;
}

std::optional<qint64> SqliteStatement::optionalInt(const char *column) const
{
    return optionalIntAt(requireColumn(column));
}

std::optional<qint64> SqliteStatement::optionalIntAt(int index) const
{
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(m_statement, index);
}

std::optional<double> SqliteStatement::optionalDouble(const char *column) const
{
    const int index = requireColumn(column);
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_double(m_statement, index);
}

std::optional<QString> SqliteStatement::optionalText(const char *column) const
{
    return optionalTextAt(requireColumn(column));
}

std::optional<QString> SqliteStatement::optionalTextAt(int index) const
{
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    return QString::fromUtf8(text, size);
}

std::optional<QByteArrayView> SqliteStatement::optionalUtf8At(int index) const
{
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    return QByteArrayView(text, text ? size : 0);
}

std::optional<QByteArray> SqliteStatement::optionalBlob(const char *column) const
{
    return optionalBlobAt(requireColumn(column));
}

std::optional<QByteArray> SqliteStatement::optionalBlobAt(int index) const
{
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    return QByteArray(data, size);
}

std::optional<QByteArrayView> SqliteStatement::optionalBlobViewAt(int index) const
{
    if (sqlite3_column_type(m_statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, index));
    const int size = sqlite3_column_bytes(m_statement, index);
    return QByteArrayView(data, data ? size : 0);
}

qint64 SqliteStatement::requiredInt(const char *column) const
{
    const auto value = optionalInt(column);
    if (!value)
        throw DatabaseError(SQLITE_MISMATCH,
                            QStringLiteral("unexpected NULL in column %1").arg(QString::fromUtf8(column)));
    return *value;
}

QString SqliteStatement::requiredText(const char *column) const
{
    const auto value = optionalText(column);
    if (!value)
        throw DatabaseError(SQLITE_MISMATCH,
                            QStringLiteral("unexpected NULL in column %1").arg(QString::fromUtf8(column)));
    return *value;
}

void SqliteStatement::fail(int code) const
{
    throwFor(m_db, code);
}

} // namespace quorlin
