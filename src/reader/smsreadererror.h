#pragma once

#include "support/quorlinerror.h"

#include <QString>

namespace quorlin {

// Failures of the Messages database reader. The description is the text shown to the user.
class SMSReaderError : public QuorlinError {
public:
    enum class Case { databaseOpen, chatNotFound, unsupportedDatabase, incompleteDatabase, alteredDatabase };

    // The file could not be opened as a database; `underlying` is the reason given by SQLite.
    [[nodiscard]] static SMSReaderError databaseOpen(const QuorlinError &underlying);
    [[nodiscard]] static SMSReaderError chatNotFound(qint64 chatId);
    // The database has the layout of iOS 5 or earlier (no "chat" or no "message" table).
    [[nodiscard]] static SMSReaderError unsupportedDatabase();
    // The "chat" table is missing from a layout that has "handle" (iOS 6 and later).
    [[nodiscard]] static SMSReaderError incompleteDatabase();
    // A table the reader reads has been replaced by a view or a virtual table, which could compute
    // rows without end; `table` is its name. With `column`, the table is real but that column's
    // values are computed (a generated column), which could make every row huge.
    [[nodiscard]] static SMSReaderError alteredDatabase(const QString &table,
                                                        const QString &column = QString());

    [[nodiscard]] Case errorCase() const { return m_case; }
    [[nodiscard]] QString underlyingDescription() const { return m_underlying; } // the table when altered
    [[nodiscard]] QString column() const
    {
        return m_column;
    } // the computed column, when that is what was altered
    [[nodiscard]] qint64 chatId() const { return m_chatId; }
    [[nodiscard]] QString description() const override;

private:
    SMSReaderError(Case errorCase, QString underlying, qint64 chatId)
        : m_case(errorCase), m_underlying(std::move(underlying)), m_chatId(chatId)
    {
    }

    Case m_case;
    QString m_underlying;
    qint64 m_chatId;
    QString m_column;
};

} // namespace quorlin
