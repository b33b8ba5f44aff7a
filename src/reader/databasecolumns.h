#pragma once

#include <QSet>
#include <QString>

namespace quorlin {

class SqliteDatabase;

// The columns of the Messages tables as one database has them. Phones write the layout of their
// iOS version, and older layouts lack columns that later versions added, so statements are built
// from what is there. Read once per database.
// The column names of one table in lower case; empty when there is no such table.
[[nodiscard]] QSet<QString> tableColumns(SqliteDatabase &db, const QString &table);
// Whether the name is taken by something other than a plain table: a view, or a virtual table whose
// rows a module computes. Either could make a statement that names it produce rows of any number
// and size, so a reader refuses the database. False when nothing has that name.
[[nodiscard]] bool isReplacedTable(SqliteDatabase &db, const QString &table);
// The name of a generated column of the table, whose values SQLite computes instead of reading them
// from the file: like a view, it could make every row huge. Empty when the table has none (the
// phone's tables store every column).
[[nodiscard]] QString computedColumn(SqliteDatabase &db, const QString &table);

class DatabaseColumns {
public:
    // Reads the column lists. Throws SMSReaderError: alteredDatabase when one of the tables the
    // statements read is replaced (isReplacedTable) or has a computed column (computedColumn);
    // unsupportedDatabase when the "message" table is
    // missing, or "chat" and "handle" both are (the layout of iOS 5 and earlier); incompleteDatabase
    // when only "chat" is missing.
    [[nodiscard]] static DatabaseColumns probe(SqliteDatabase &db);

    [[nodiscard]] bool hasMessageColumn(const QString &column) const;
    // Whether the database keeps recently deleted messages (iOS 16 and later) in
    // chat_recoverable_message_join, apart from the chat_message_join of the others.
    [[nodiscard]] bool hasRecoverableMessages() const { return m_recoverable; }
    // The rows that link chats to their messages, recently deleted ones included, as a table source
    // with the columns chat_id, message_id, recently_deleted (0 or 1) and delete_date.
    [[nodiscard]] QString messageLinks() const;
    // The condition that the message row `m` belongs to no chat, recently deleted ones aside.
    [[nodiscard]] QString orphanCondition() const;
    [[nodiscard]] bool hasAttachmentColumn(const QString &column) const;

    // "<alias>.<column> AS <name>" when the table has the column, otherwise "<neutral> AS <name>",
    // so that a missing column reads as "nothing there".
    [[nodiscard]] QString messageColumn(const QString &column, const QString &name,
                                        const QString &neutral = QStringLiteral("NULL")) const;
    [[nodiscard]] QString attachmentColumn(const QString &column, const QString &name,
                                           const QString &neutral = QStringLiteral("NULL")) const;
    // The same for a text column, cut in the statement after `cap` characters (textcaps::select);
    // "NULL AS <name>" when the table has no such column.
    [[nodiscard]] QString attachmentText(const QString &column, const QString &name, qsizetype cap) const;

private:
    QSet<QString> m_message; // lower case: SQLite matches column names without regard to case
    QSet<QString> m_attachment;
    bool m_recoverable = false;
};

} // namespace quorlin
