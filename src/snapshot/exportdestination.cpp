#include "snapshot/exportdestination.h"

#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quorlin {

namespace {

constexpr int maximumFolderNumber = 10000;

QString mimeTypeName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return QStringLiteral("application/pdf");
    case ExportFormat::csv:
        return QStringLiteral("text/csv");
    case ExportFormat::text:
        return QStringLiteral("text/plain");
    case ExportFormat::html:
        break;
    }
    return QString();
}

// A file's suffix when the type database has none: the format's key; an HTML export is a folder.
QString fallbackSuffix(ExportFormat format)
{
    return format == ExportFormat::html ? QString() : exportFormatKey(format);
}

} // namespace

QString exportFormatKey(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return QStringLiteral("pdf");
    case ExportFormat::csv:
        return QStringLiteral("csv");
    case ExportFormat::text:
        return QStringLiteral("txt");
    case ExportFormat::html:
        return QStringLiteral("html");
    }
    return QStringLiteral("pdf");
}

std::optional<ExportFormat> exportFormatFromKey(const QString &key)
{
    for (ExportFormat format : allExportFormats)
        if (exportFormatKey(format) == key)
            return format;
    return std::nullopt;
}

QString proposedExportName(const QString &title)
{
    QString name = title;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name.remove(QChar(0));
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Conversation");
    return name;
}

QString exportFileSuffix(ExportFormat format)
{
    if (format == ExportFormat::html)
        return QString();
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeTypeName(format));
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? fallbackSuffix(format) : suffix;
}

QStringList exportNameFilters(ExportFormat format)
{
    if (format == ExportFormat::html)
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeTypeName(format));
    const QString suffix = exportFileSuffix(format);
    const QString label = type.isValid() && !type.comment().isEmpty() ? type.comment() : suffix.toUpper();
    return {QStringLiteral("%1 (*.%2)").arg(label, suffix)};
}

QString withExportSuffix(const QString &path, ExportFormat format)
{
    const QString suffix = exportFileSuffix(format);
    // "Dr. Smith" has a dot but no extension: only the format's own extension counts.
    if (suffix.isEmpty() || path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return path;
    return path + QLatin1Char('.') + suffix;
}

QString claimNewFolder(const QString &parent, const QString &name)
{
    const QString base = proposedExportName(name);
    const QDir folder(parent);
    for (int number = 1; number <= maximumFolderNumber; ++number) {
        const QString candidate = number == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(number);
        const QString path = folder.filePath(candidate);
        // mkdir fails on any existing entry, so a folder is never shared with an earlier export.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path;
        if (errno != EEXIST)
            throw FileSystemError(QString::fromLocal8Bit(std::strerror(errno)));
    }
    throw FileSystemError(QStringLiteral("Too many folders named \"%1\"").arg(base));
}

} // namespace quorlin
