#include "export/exportprogress.h"

namespace quorlin {

void ExportProgressReporter::expectMessages(qsizetype count)
{
    QMutexLocker lock(&m_mutex);
    m_progress.messageCount = qMax<qsizetype>(0, count);
    m_progress.messagesWritten = qMin(m_progress.messagesWritten, m_progress.messageCount);
    publish();
}

void ExportProgressReporter::expectAttachments(qsizetype count)
{
    QMutexLocker lock(&m_mutex);
    m_progress.attachmentCount = qMax<qsizetype>(0, count);
    m_progress.attachmentsPrepared = qMin(m_progress.attachmentsPrepared, m_progress.attachmentCount);
    publish();
}

void ExportProgressReporter::attachmentPrepared()
{
    QMutexLocker lock(&m_mutex);
    if (m_progress.attachmentsPrepared >= m_progress.attachmentCount)
        return; // more steps than announced: the total stays an upper bound
    ++m_progress.attachmentsPrepared;
    publish();
}

void ExportProgressReporter::messageWritten()
{
    QMutexLocker lock(&m_mutex);
    if (m_progress.messagesWritten >= m_progress.messageCount)
        return;
    ++m_progress.messagesWritten;
    publish();
}

void ExportProgressReporter::allMessagesWritten()
{
    QMutexLocker lock(&m_mutex);
    m_progress.messagesWritten = m_progress.messageCount;
    publish();
}

ExportProgress ExportProgressReporter::current() const
{
    QMutexLocker lock(&m_mutex);
    return m_progress;
}

void ExportProgressReporter::publish()
{
    if (m_callback)
        m_callback(m_progress);
}

QString exportProgressText(const ExportProgress &progress, const QLocale &locale)
{
    if (progress.attachmentsPrepared < progress.attachmentCount) {
        return QStringLiteral("Preparing attachments: %1 of %2")
            .arg(locale.toString(progress.attachmentsPrepared), locale.toString(progress.attachmentCount));
    }
    return QStringLiteral("Writing messages: %1 of %2")
        .arg(locale.toString(progress.messagesWritten), locale.toString(progress.messageCount));
}

} // namespace quorlin
