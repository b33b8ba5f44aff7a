#pragma once

#include "support/quorlinerror.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quorlin {

// An SQLite failure; the description is SQLite's own message.
class DatabaseError : public QuorlinError {
public:
    DatabaseError(int code, QString message) : m_code(code), m_message(std::move(message)) {}
    [[nodiscard]] QString description() const override { return m_message; }
    [[nodiscard]] int code() const { return m_code; }

private:
    int m_code;
    QString m_message;
};

class SqliteStatement;

// One open SQLite connection, closed when the object goes away. Used by one task at a time.
class SqliteDatabase {
public:
    // readOnlyImmutable opens a file that must not change by a single byte (a backup's own index):
    // no locks, no journal or side files, and a WAL beside it is not read. Every mode but
    // readWriteCreate opens a file from outside, whose schema is not trusted: functions with side
    // effects cannot run from its views or triggers, the defensive settings keep its schema from
    // being rewritten, and no string or blob may grow past foreignValueLimit.
    enum class Mode { readOnly, readOnlyImmutable, readWrite, readWriteCreate };

    // The longest string or blob, in bytes, that a statement on a file from outside may read or
    // make: a longer value computed by its schema fails with SQLITE_TOOBIG (printf gives NULL)
    // instead of taking gigabytes. Far above anything a phone's databases hold in one value.
    static constexpr int foreignValueLimit = 16 * 1024 * 1024;

    // How long one statement may run, counted over its steps, before it is stopped with a
    // DatabaseError naming the database: a hostile schema (a view that recurses for ever) must not
    // hang the program. Tests shorten it.
    static constexpr std::chrono::milliseconds defaultStatementBudget{30000};
    static void setStatementBudget(std::chrono::milliseconds budget);
    [[nodiscard]] static std::chrono::milliseconds statementBudget();

    // Opens the file and checks that it really is a database (the header is read at once). `name`
    // is what errors call the database; the file name when empty.
    SqliteDatabase(const QString &path, Mode mode, const QString &name = QString());
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Prepares a fixed statement text; values are bound positionally, never spliced in.
    [[nodiscard]] SqliteStatement prepare(const QString &sql);
    void execute(const QString &sql); // runs statements that return no rows
    [[nodiscard]] sqlite3 *handle() const { return m_db; }
    [[nodiscard]] qint64 lastInsertRowId() const;
    [[nodiscard]] const QString &name() const { return m_name; }

private:
    friend class SqliteStatement;
    using Clock = std::chrono::steady_clock;
    static int onProgress(void *context);
    // Runs `step` with a deadline `remaining` from now; throws the budget error when it ran out.
    // Runs the step within the remaining time, counted from `started` (default now): a caller that
    // has just read the clock saves a second reading on every row.
    template <typename Step>
    int runTimed(Clock::duration remaining, Step step, std::optional<Clock::time_point> started = {});

    sqlite3 *m_db = nullptr;
    QString m_name;
    std::optional<Clock::time_point> m_deadline; // of the statement that is running
    bool m_timedOut = false;
};

// A prepared statement with positional "?" arguments and result columns read by name.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase &owner, sqlite3_stmt *statement);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&) = delete;

    // Binds in order from the first "?": QString as text, QByteArray as blob, integers and
    // doubles as numbers, a null QVariant as NULL.
    SqliteStatement &bind(int position, const QVariant &value);
    SqliteStatement &bindAll(const std::vector<QVariant> &values);
    SqliteStatement &bindAll(std::initializer_list<QVariant> values);

    // Advances to the next row; false when there are no more.
    bool next();
    void reset();

    [[nodiscard]] bool isNull(const char *column) const;
    [[nodiscard]] std::optional<qint64> optionalInt(const char *column) const;
    [[nodiscard]] std::optional<QString> optionalText(const char *column) const;
    [[nodiscard]] std::optional<QByteArray> optionalBlob(const char *column) const;
    [[nodiscard]] std::optional<double> optionalDouble(const char *column) const;
    // Non-optional reads: a NULL or missing column is a DatabaseError naming the column.
    [[nodiscard]] qint64 requiredInt(const char *column) const;
    [[nodiscard]] QString requiredText(const char *column) const;

    [[nodiscard]] int columnIndex(const char *column) const; // -1 when absent
    // The name of a result column must exist: DatabaseError otherwise.
    [[nodiscard]] int requireColumn(const char *column) const;
    // Reads by position, for loops over many rows that resolved the positions once.
    [[nodiscard]] std::optional<qint64> optionalIntAt(int index) const;
    [[nodiscard]] std::optional<QString> optionalTextAt(int index) const;
    [[nodiscard]] std::optional<QByteArray> optionalBlobAt(int index) const;
    // The text's UTF-8 bytes without a copy, valid until the statement steps or ends; for values
    // that are only compared or kept in a block of their own.
    [[nodiscard]] std::optional<QByteArrayView> optionalUtf8At(int index) const;
    // A blob's bytes without a copy, valid until the statement steps or ends.
    [[nodiscard]] std::optional<QByteArrayView> optionalBlobViewAt(int index) const;

private:
    [[noreturn]] void fail(int code) const;

    SqliteDatabase *m_owner;
    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
    std::chrono::steady_clock::duration m_spent{}; // running time since the last reset
};

} // namespace quorlin
