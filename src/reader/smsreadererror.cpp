#include "reader/smsreadererror.h"

namespace quorlin {

SMSReaderError SMSReaderError::databaseOpen(const QuorlinError &underlying)
{
    return SMSReaderError(Case::databaseOpen, underlying.description(), 0);
}

SMSReaderError SMSReaderError::chatNotFound(qint64 chatId)
{
    return SMSReaderError(Case::chatNotFound, QString(), chatId);
}

SMSReaderError SMSReaderError::unsupportedDatabase()
{
    return SMSReaderError(Case::unsupportedDatabase, QString(), 0);
}

SMSReaderError SMSReaderError::incompleteDatabase()
{
    return SMSReaderError(Case::incompleteDatabase, QString(), 0);
}

SMSReaderError SMSReaderError::alteredDatabase(const QString &table, const QString &column)
{
    SMSReaderError error(Case::alteredDatabase, table, 0);
    error.m_column = column;
    return error;
}

QString SMSReaderError::description() const
{
    switch (m_case) {
    case Case::databaseOpen:
        return QStringLiteral("Cannot open sms.db: ") + m_underlying;
    case Case::chatNotFound:
        return QStringLiteral("Chat ") + QString::number(m_chatId) + QStringLiteral(" not found.");
    case Case::unsupportedDatabase:
        return QStringLiteral(
            "This backup's Messages database comes from iOS 5 or earlier, which Quorlin cannot read yet.");
    case Case::incompleteDatabase:
        return QStringLiteral(
            "This backup's Messages database has no conversation table; it may be damaged or incomplete.");
    case Case::alteredDatabase:
        if (!m_column.isEmpty())
            return QStringLiteral(
                       "This backup's Messages database (sms.db) has been altered: the column “%1” "
                       "of “%2” is computed rather than stored.")
                .arg(m_column, m_underlying);
        return QStringLiteral(
                   "This backup's Messages database (sms.db) has been altered: “%1” is not a table.")
            .arg(m_underlying);
    }
    return QString();
}

} // namespace quorlin
