#include "app/attachmentsaving.h"

#include "app/desktoprequests.h"

#include <QFile>
#include <QFileInfo>

namespace quorlin {

AttachmentSaving::AttachmentSaving(QObject *parent) : QObject(parent)
{
    connect(DesktopRequests::instance(), &DesktopRequests::answered, this, &AttachmentSaving::onAnswered);
}

void AttachmentSaving::saveAs(const QString &file, const QString &fileName)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QFileInfo name(fileName.isEmpty() ? QFileInfo(file).fileName() : fileName);
    const QString suffix = name.suffix();
    m_source = file;
    m_request = DesktopRequests::instance()->requestSaveFile(
        {QStringLiteral("Save As"), name.completeBaseName(),
         suffix.isEmpty() ? QStringList() : QStringList{QStringLiteral("*.") + suffix}, suffix});
}

void AttachmentSaving::onAnswered(int request, const QString &path)
{
    if (request == 0 || request != m_request)
        return;
    m_request = 0;
    if (path.isEmpty())
        return;
    // The dialog has asked before replacing an existing file.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        emit saved(path, QStringLiteral("The file could not be replaced."));
        return;
    }
    QFile source(m_source);
    if (!source.copy(path)) {
        emit saved(path, source.errorString());
        return;
    }
    emit saved(path, QString());
}

} // namespace quorlin
