#include "app/attachmentsaving.h"

#include <QFile>
#include <QFileInfo>

namespace quorlin {

AttachmentSaving::AttachmentSaving(QObject *parent) : QObject(parent)
{
}

void AttachmentSaving::saveAs(const QString &file, const QString &fileName)
{
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    const QFileInfo name(fileName.isEmpty() ? QFileInfo(file).fileName() : fileName);
    const QString suffix = name.suffix();
    m_source = file;
    emit saveFileWanted(name.completeBaseName(),
                        suffix.isEmpty() ? QStringList() : QStringList{QStringLiteral("*.") + suffix},
                        suffix);
}

void AttachmentSaving::saveTo(const QUrl &location)
{
    const QString source = std::exchange(m_source, QString());
    if (source.isEmpty() || !location.isLocalFile())
        return;
    const QString path = location.toLocalFile();
    if (QFileInfo(path).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return; // already there: removing it first would lose it
    // The window has asked before replacing an existing file.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        report(path, QStringLiteral("The file could not be replaced."));
        return;
    }
    QFile copy(source);
    if (!copy.copy(path)) {
        report(path, copy.errorString());
        return;
    }
    report(path, QString());
}

void AttachmentSaving::cancel()
{
    m_source.clear();
}

void AttachmentSaving::report(const QString &target, const QString &error)
{
    emit saved(target, error);
    const QString name = QFileInfo(target).fileName();
    emit reported(error.isEmpty() ? QStringLiteral("Saved “%1”.").arg(name)
                                  : QStringLiteral("Could not save “%1”: %2").arg(target, error),
                  !error.isEmpty(), target);
}

} // namespace quorlin
