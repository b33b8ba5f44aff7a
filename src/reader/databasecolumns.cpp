#include "reader/databasecolumns.h"

#include "reader/smsreadererror.h"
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

DatabaseColumns DatabaseColumns::probe(SqliteDatabase &db)
{
    DatabaseColumns result;
    result.m_message = tableColumns(db, QStringLiteral("message"));
    if (result.m_message.isEmpty() || tableColumns(db, QStringLiteral("chat")).isEmpty())
        throw SMSReaderError::unsupportedDatabase();
    result.m_attachment = tableColumns(db, QStringLiteral("attachment"));
    return result;
}

bool DatabaseColumns::hasMessageColumn(const QString &column) const
{
    return m_message.contains(column.toLower());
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

} // namespace quorlin
