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
    }
    return QString();
}

} // namespace quorlin
