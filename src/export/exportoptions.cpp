#include "export/exportoptions.h"

namespace quorlin {

QString toStoredValue(ExportFormat format)
{
    switch (format) {
    case ExportFormat::pdf:
        return QStringLiteral("PDF");
    case ExportFormat::csv:
        return QStringLiteral("CSV");
    case ExportFormat::text:
        return QStringLiteral("Text");
    case ExportFormat::html:
        return QStringLiteral("HTML");
    }
    return {};
}

std::optional<ExportFormat> exportFormatFromStoredValue(const QString &raw)
{
    for (ExportFormat format : allExportFormats) {
        if (toStoredValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

} // namespace quorlin
