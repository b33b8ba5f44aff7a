#include "reader/databasecolumns.h"

#include "reader/smsreadererror.h"
#include "reader/textcaps.h"
#include "support/sqlitedatabase.h"

namespace quorlin {

namespace {

QString selected(const QSet<QString> &columns, const QString &alias, const QString &column,
                 const QString &name, const QString &neutral)
{
    if (columns.contains(column.toLower()))
        return alias + QLatin1Char('.') + column + QStringLiteral(" AS ") + name;
    return neutral + QStringLiteral(" AS ") + name;
}

QString selectedText(const QSet<QString> &columns, const QString &alias, const QString &column,
                     const QString &name, qsizetype cap)
{
    if (columns.contains(column.toLower()))
        return textcaps::select(alias + QLatin1Char('.') + column, name, cap);
    return QStringLiteral("NULL AS ") + name;
}

// Every table the reader's statements name.
const QStringList &readTables()
{
    static const QStringList tables = {
        QStringLiteral("message"),
        QStringLiteral("chat"),
        QStringLiteral("handle"),
        QStringLiteral("attachment"),
        QStringLiteral("chat_message_join"),
        QStringLiteral("chat_recoverable_message_join"),
        QStringLiteral("chat_handle_join"),
        QStringLiteral("message_attachment_join"),
    };
    return tables;
}

} // namespace

QSet<QString> tableColumns(SqliteDatabase &db, const QString &table)
{
    QSet<QString> columns;
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    statement.bindAll({table});
    while (statement.next()) {
        if (const std::optional<QString> name = statement.optionalText("name"))
            columns.insert(name->toLower());
    }
    return columns;
}

bool isReplacedTable(SqliteDatabase &db, const QString &table)
{
    // Table and view names are one name space, matched without regard to case. The schema keeps a
    // virtual table's statement with its leading keywords in upper case.
    SqliteStatement statement = db.prepare(
        QStringLiteral("SELECT count(*) AS n FROM sqlite_master WHERE name = ? COLLATE NOCASE AND "
                       "(type = 'view' OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'))"));
    statement.bindAll({table});
    return statement.next() && statement.optionalInt("n").value_or(0) > 0;
}

QString computedColumn(SqliteDatabase &db, const QString &table)
{
    // table_xinfo marks generated columns as hidden 2 (virtual) or 3 (stored).
    SqliteStatement statement =
        db.prepare(QStringLiteral("SELECT name FROM pragma_table_xinfo(?) WHERE hidden IN (2, 3) LIMIT 1"));
    statement.bindAll({table});
    return statement.next() ? statement.optionalText("name").value_or(QString()) : QString();
}

DatabaseColumns DatabaseColumns::probe(SqliteDatabase &db)
{
    for (const QString &table : readTables()) {
        if (isReplacedTable(db, table))
            throw SMSReaderError::alteredDatabase(table);
        if (const QString column = computedColumn(db, table); !column.isEmpty())
            throw SMSReaderError::alteredDatabase(table, column);
    }
    DatabaseColumns result;
    result.m_message = tableColumns(db, QStringLiteral("message"));
    if (result.m_message.isEmpty())
        throw SMSReaderError::unsupportedDatabase();
    if (tableColumns(db, QStringLiteral("chat")).isEmpty()) {
        // iOS 6 added "handle" beside "chat": with it, the missing table is damage, not age.
        if (!tableColumns(db, QStringLiteral("handle")).isEmpty())
            throw SMSReaderError::incompleteDatabase();
        throw SMSReaderError::unsupportedDatabase();
    }
    result.m_attachment = tableColumns(db, QStringLiteral("attachment"));
    const QSet<QString> recoverable = tableColumns(db, QStringLiteral("chat_recoverable_message_join"));
    result.m_recoverable = recoverable.contains(QStringLiteral("chat_id")) &&
                           recoverable.contains(QStringLiteral("message_id")) &&
                           recoverable.contains(QStringLiteral("delete_date"));
    return result;
}

bool DatabaseColumns::hasMessageColumn(const QString &column) const
{
    return m_message.contains(column.toLower());
}

QString DatabaseColumns::messageLinks() const
{
    if (!m_recoverable) {
        return QStringLiteral("(SELECT chat_id, message_id, 0 AS recently_deleted, NULL AS delete_date "
                              "FROM chat_message_join)");
    }
    // A message moved to Recently Deleted loses its chat_message_join row and gains this one.
    return QStringLiteral("(SELECT chat_id, message_id, 0 AS recently_deleted, NULL AS delete_date "
                          "FROM chat_message_join UNION ALL "
                          "SELECT chat_id, message_id, 1 AS recently_deleted, delete_date "
                          "FROM chat_recoverable_message_join)");
}

QString DatabaseColumns::orphanCondition() const
{
    // Uncorrelated: SQLite reads the linked ids once into a temporary index. A lookup per message
    // would scan the join table for each one, as its key begins with the chat, and a long history
    // would take minutes. NULL ids are left out, since one would make NOT IN match nothing.
    QString condition = QStringLiteral(
        "m.ROWID NOT IN (SELECT oj.message_id FROM chat_message_join oj WHERE oj.message_id IS NOT NULL)");
    if (m_recoverable) {
        condition +=
            QStringLiteral(" AND m.ROWID NOT IN (SELECT orj.message_id FROM chat_recoverable_message_join "
                           "orj WHERE orj.message_id IS NOT NULL)");
    }
    return condition;
}

bool DatabaseColumns::hasAttachmentColumn(const QString &column) const
{
    return m_attachment.contains(column.toLower());
}

QString DatabaseColumns::messageColumn(const QString &column, const QString &name,
                                       const QString &neutral) const
{
    return selected(m_message, QStringLiteral("m"), column, name, neutral);
}

QString DatabaseColumns::attachmentColumn(const QString &column, const QString &name,
                                          const QString &neutral) const
{
    return selected(m_attachment, QStringLiteral("a"), column, name, neutral);
}

QString DatabaseColumns::attachmentText(const QString &column, const QString &name, qsizetype cap) const
{
    return selectedText(m_attachment, QStringLiteral("a"), column, name, cap);
}

} // namespace quorlin
