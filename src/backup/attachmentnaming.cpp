#include "backup/attachmentnaming.h"

#include <QMimeDatabase>

namespace quorlin {

namespace {

QString preferredExtension(const QString &mimeType)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    return type.isValid() ? type.preferredSuffix() : QString();
}

} // namespace

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString baseCopyName(const Attachment &attachment)
{
    if (isPlainFileName(attachment.originalFilename))
        return attachment.originalFilename;
    QString name = attachment.guid;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(u'\0'), QLatin1Char('_'));
    if (!isPlainFileName(name))
        name = QStringLiteral("attachment");
    const QString extension = preferredExtension(attachment.mimeType);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

QString numberedCopyName(const QString &baseName, int n)
{
    if (n <= 1)
        return baseName;
    const QString number = QStringLiteral(" (%1)").arg(n);
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return baseName + number;
    return baseName.left(dot) + number + baseName.mid(dot);
}

} // namespace quorlin
